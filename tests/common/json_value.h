// A strict reader of the JSON documents the programs write, for the tests: it takes
// exactly RFC 8259 (no trailing commas, no bare words other than true/false/null, strings
// with their escapes) and keeps the members of an object in their order, so a test can
// hold a document's keys and values against what the agreed format says.
#pragma once
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;              // a string's value; a number's text as written
  std::vector<JsonValue> items;  // an array's elements
  std::vector<std::pair<std::string, JsonValue>> members;  // an object's, in order

  // The member `name` of an object; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const {
    static const JsonValue none;
    for (const auto& [key, value] : members)
      if (key == name) return value;
    return none;
  }
  bool has(const std::string& name) const {
    for (const auto& member : members)
      if (member.first == name) return true;
    return false;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> list;
    for (const auto& member : members) list.push_back(member.first);
    return list;
  }
  bool is_null() const { return kind == Kind::null; }
};

class JsonParser {
 public:
  // Parses the whole of `text` (blanks around it allowed); false with the position of
  // the first fault in *error.
  static bool parse(const std::string& text, JsonValue* out, std::string* error) {
    JsonParser p(text);
    if (!p.value(out) || (p.blanks(), p.at_ != text.size())) {
      *error = "not JSON at byte " + std::to_string(p.at_) + " of: " + text;
      return false;
    }
    return true;
  }

 private:
  explicit JsonParser(const std::string& text) : s_(text) {}

  void blanks() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t' || s_[at_] == '\r'))
      ++at_;
  }
  bool eat(char c) {
    blanks();
    if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
    return false;
  }
  bool word(const char* w) {
    const std::string t = w;
    if (s_.compare(at_, t.size(), t) != 0) return false;
    at_ += t.size();
    return true;
  }

  bool value(JsonValue* v) {
    blanks();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') return object(v);
    if (c == '[') return array(v);
    if (c == '"') return v->kind = JsonValue::Kind::string, string(&v->text);
    if (word("true")) return v->kind = JsonValue::Kind::boolean, v->boolean = true, true;
    if (word("false")) return v->kind = JsonValue::Kind::boolean, true;
    if (word("null")) return v->kind = JsonValue::Kind::null, true;
    return number(v);
  }

  bool number(JsonValue* v) {
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < s_.size() && s_[at_] == '0')
      ++at_;
    else if (!digits())
      return false;
    if (at_ < s_.size() && s_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    v->kind = JsonValue::Kind::number;
    v->text = s_.substr(start, at_ - start);
    v->number = std::strtod(v->text.c_str(), nullptr);
    return true;
  }

  bool string(std::string* out) {
    if (!eat('"')) return false;
    while (at_ < s_.size()) {
      const unsigned char c = (unsigned char)s_[at_++];
      if (c == '"') return true;
      if (c < 0x20) return false;  // a control character must be escaped
      if (c != '\\') {
        *out += (char)c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      if (const std::size_t k = simple.find(e); k != std::string::npos) {
        *out += meant[k];
      } else if (e == 'u' && at_ + 4 <= s_.size()) {
        const unsigned code = std::strtoul(s_.substr(at_, 4).c_str(), nullptr, 16);
        at_ += 4;
        append_utf8(code, out);  // a surrogate pair is not needed by these documents
      } else {
        return false;
      }
    }
    return false;
  }

  static void append_utf8(unsigned code, std::string* out) {
    if (code < 0x80) {
      *out += (char)code;
    } else if (code < 0x800) {
      *out += (char)(0xC0 | (code >> 6));
      *out += (char)(0x80 | (code & 0x3F));
    } else {
      *out += (char)(0xE0 | (code >> 12));
      *out += (char)(0x80 | ((code >> 6) & 0x3F));
      *out += (char)(0x80 | (code & 0x3F));
    }
  }

  bool array(JsonValue* v) {
    v->kind = JsonValue::Kind::array;
    eat('[');
    if (eat(']')) return true;
    do {
      v->items.emplace_back();
      if (!value(&v->items.back())) return false;
    } while (eat(','));
    return eat(']');
  }

  bool object(JsonValue* v) {
    v->kind = JsonValue::Kind::object;
    eat('{');
    if (eat('}')) return true;
    do {
      std::string key;
      blanks();
      if (!string(&key) || !eat(':')) return false;
      v->members.emplace_back(key, JsonValue());
      if (!value(&v->members.back().second)) return false;
    } while (eat(','));
    return eat('}');
  }

  const std::string& s_;
  std::size_t at_ = 0;
};

}  // namespace testing_support
