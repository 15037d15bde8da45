// The JSON documents goe_pout writes for the study tool (--list-engines, --summary):
// one object, UTF-8, keys in the order written, on one line with ", " and ": " between
// items. Strings are escaped per RFC 8259 (quote, backslash, control characters as
// \uXXXX); a number that is not finite is written as null; a real is written with the
// fewest digits that read back to the same double (or float).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace goe {

class JsonText {
 public:
  JsonText& begin_object();
  JsonText& end_object();
  JsonText& begin_array();
  JsonText& end_array();
  // The key of the next item of the object being written.
  JsonText& key(std::string_view name);

  JsonText& value(std::string_view text);
  JsonText& value(const char* text) { return value(std::string_view(text)); }
  JsonText& value(bool flag);
  JsonText& value(int n) { return value((long long)n); }
  JsonText& value(long long n);
  JsonText& value(std::uint64_t n);
  JsonText& value(double x);
  JsonText& value(float x);  // the shortest decimal that reads back to the float
  JsonText& null();

  // The document so far; complete, with a line end, once every object is ended.
  const std::string& text() const { return text_; }

 private:
  // A comma before every item of an array or object but its first; none after a key.
  void item();
  JsonText& raw(const std::string& token);

  std::string text_;
  std::vector<bool> first_;  // per open array or object: nothing written in it yet
  bool after_key_ = false;
};

// `text` as a JSON string, with its quotes.
std::string json_string(std::string_view text);

}  // namespace goe
