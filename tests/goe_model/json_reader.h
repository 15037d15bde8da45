// A strict reader of the JSON documents goe_pout writes, for the tests: RFC 8259 values
// (objects keep their keys in order), no trailing text; numbers keep their text.
#pragma once
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace json_reader {

struct Value {
  enum class Type { null, boolean, number, string, array, object } type = Type::null;
  bool flag = false;
  std::string text;  // a string's characters, or a number as written
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  // The member `key` of an object; a null value when there is none.
  const Value& operator[](const std::string& key) const {
    // A missing key returns this shared static null Value, so the reference stays valid after the
    // call; lookup is linear and, with duplicate keys, the first member wins.
    static const Value none;
    for (const auto& [k, v] : members)
      if (k == key) return v;
    return none;
  }
  bool has(const std::string& key) const {
    for (const auto& member : members)
      if (member.first == key) return true;
    return false;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (const auto& member : members) k.push_back(member.first);
    return k;
  }
  // Parses `text` with strtod; for any non-number value `text` is empty or holds a string's
  // characters, so the result is then 0 or whatever prefix parses.
  double number() const { return std::strtod(text.c_str(), nullptr); }
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  // The document's one value; false (with `error` set) when it does not read.
  bool read(Value* value, std::string* error) {
    // The comma expression skips trailing whitespace and then requires the end of input, so "1 x"
    // fails; the error reports the byte where reading stopped.
    if (!parse(value) || (skip(), pos_ != s_.size())) {
      *error = "not JSON at byte " + std::to_string(pos_);
      return false;
    }
    return true;
  }

 private:
  void skip() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r'))
      ++pos_;
  }
  // Leading whitespace is consumed even when `c` does not match, leaving pos_ on the next real
  // character.
  bool eat(char c) {
    skip();
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }
  // No whitespace skip here: parse has already skipped to the first character of the value.
  bool word(const char* w) {
    const std::string t(w);
    if (s_.compare(pos_, t.size(), t) != 0) return false;
    pos_ += t.size();
    return true;
  }
  // Appends to `out`, returning false on an unterminated string, a raw control character below
  // 0x20 or an unknown escape.
  bool string(std::string* out) {
    if (!eat('"')) return false;
    for (; pos_ < s_.size(); ++pos_) {
      const unsigned char c = (unsigned char)s_[pos_];
      if (c == '"') return ++pos_, true;
      if (c < 0x20) return false;
      if (c != '\\') {
        *out += (char)c;
        continue;
      }
      if (++pos_ >= s_.size()) return false;
      const char e = s_[pos_];
      // The two strings are aligned by position: an escape letter's index in `simple` picks its
      // character in `meaning`, so "\n" maps to a newline.
      const std::string simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
      if (simple.find(e) != std::string::npos) {
        *out += meaning[simple.find(e)];
      } else if (e == 'u' && pos_ + 4 < s_.size()) {
        const unsigned long code = std::strtoul(s_.substr(pos_ + 1, 4).c_str(), nullptr, 16);
        if (code >= 0x80) return false;  // goe_pout escapes only control characters
        *out += (char)code;
        // Leaves pos_ on the last hex digit; the loop's ++pos_ then steps past it.
        pos_ += 4;
      } else {
        return false;
      }
    }
    return false;
  }
  // Follows the JSON number grammar: optional minus, no leading zero before another digit ("01"
  // fails), and a fraction or exponent must carry digits, so "-0.5e+3" reads and "1." fails.
  bool number(std::string* out) {
    const size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (pos_ >= s_.size() || !isdigit((unsigned char)s_[pos_])) return false;
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && isdigit((unsigned char)s_[pos_ + 1]))
      return false;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < s_.size() && isdigit((unsigned char)s_[pos_])) ++pos_;
      return pos_ > from;
    };
    digits();
    if (pos_ < s_.size() && s_[pos_] == '.' && (++pos_, !digits())) return false;
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    *out = s_.substr(start, pos_ - start);
    return true;
  }
  bool parse(Value* v) {
    skip();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') {
      v->type = Value::Type::object;
      ++pos_;
      if (eat('}')) return true;
      do {
        std::string key;
        Value member;
        skip();
        // Keys must be strings; a trailing comma, as in {"a":1,}, fails here because '}' does not
        // start a string.
        if (!string(&key) || !eat(':') || !parse(&member)) return false;
        v->members.emplace_back(key, member);
      } while (eat(','));
      return eat('}');
    }
    if (c == '[') {
      v->type = Value::Type::array;
      ++pos_;
      if (eat(']')) return true;
      do {
        Value item;
        if (!parse(&item)) return false;
        v->items.push_back(item);
      } while (eat(','));
      return eat(']');
    }
    if (c == '"') return v->type = Value::Type::string, string(&v->text);
    if (word("true")) return v->type = Value::Type::boolean, v->flag = true, true;
    if (word("false")) return v->type = Value::Type::boolean, true;
    if (word("null")) return true;
    // Any other first character falls through to number, which fails on anything that is not a
    // minus or digit.
    return v->type = Value::Type::number, number(&v->text);
  }

  // Holds a reference, so the text must outlive the Reader; read_json keeps it alive for the one
  // call.
  const std::string& s_;
  size_t pos_ = 0;
};

// `text` read as one JSON document (ADD_FAILURE-free: the caller checks `error`).
inline bool read_json(const std::string& text, Value* value, std::string* error) {
  return Reader(text).read(value, error);
}

}  // namespace json_reader
