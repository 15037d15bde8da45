/*
 * Writes JSON as text for the study tool. Every value, key and opening bracket goes through raw,
 * which first calls item to put ", " before each item of an open container but its first, and none
 * right after a key. first_ is a stack with one entry per open array or object; after_key_ marks
 * that a key awaits its value. Reals go through shortest, which tries more and more significant
 * digits until the text parses back to the same value.
 */
#include "json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace goe {

namespace {

// The fewest significant digits (from `from` up to `to`) with which `x` reads back as
// `same(x, read)` says.
template <class Same>
std::string shortest(double x, int from, int to, Same same) {
  // Room for %.17g of any double.
  char text[40];
  // When no count up to `to` reads back, the text keeps its `to`-digit form.
  for (int digits = from; digits <= to; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    if (same(std::strtod(text, nullptr))) break;
  }
  return text;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char u = (unsigned char)c;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void JsonText::item() {
  // The value of a key takes no comma; the mark is used up here.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At the top level there is no container, so no comma.
  if (!first_.empty()) {
    if (!first_.back()) text_ += ", ";
    first_.back() = false;
  }
}

JsonText& JsonText::raw(const std::string& token) {
  item();
  text_ += token;
  return *this;
}

JsonText& JsonText::begin_object() {
  raw("{");
  // Pushed after raw, so the bracket itself counts as an item of the enclosing container.
  first_.push_back(true);
  return *this;
}

JsonText& JsonText::end_object() {
  first_.pop_back();
  text_ += "}";
  // Only the outermost object adds the line end.
  if (first_.empty()) text_ += "\n";
  return *this;
}

JsonText& JsonText::begin_array() {
  raw("[");
  first_.push_back(true);
  return *this;
}

JsonText& JsonText::end_array() {
  first_.pop_back();
  text_ += "]";
  return *this;
}

JsonText& JsonText::key(std::string_view name) {
  raw(json_string(name) + ": ");
  // Set after raw, so the key itself was preceded by its comma and the value that follows gets
  // none.
  after_key_ = true;
  return *this;
}

JsonText& JsonText::value(std::string_view text) { return raw(json_string(text)); }
JsonText& JsonText::value(bool flag) { return raw(flag ? "true" : "false"); }
JsonText& JsonText::value(long long n) { return raw(std::to_string(n)); }
JsonText& JsonText::value(std::uint64_t n) { return raw(std::to_string(n)); }
JsonText& JsonText::null() { return raw("null"); }

JsonText& JsonText::value(double x) {
  // NaN and infinities become null.
  if (!std::isfinite(x)) return null();
  return raw(shortest(x, 1, 17, [x](double read) { return read == x; }));
}

JsonText& JsonText::value(float x) {
  if (!std::isfinite(x)) return null();
  // For 0.1f, "0.1" already reads back to the same float at one digit, so it is written as 0.1.
  return raw(shortest((double)x, 1, 9, [x](double read) { return (float)read == x; }));
}

}  // namespace goe
