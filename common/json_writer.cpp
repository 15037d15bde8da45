#include "json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace common {

namespace {

// The length of the valid UTF-8 sequence at text[at], 0 when the byte there does not
// start one (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, or
// a sequence cut off by the end of the text).
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return (unsigned char)text[at + k]; };
  const auto continuation = [&](std::size_t k) {
    return at + k < text.size() && (byte(k) & 0xC0) == 0x80;
  };
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return continuation(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (b == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (b == 0xED && byte(1) >= 0xA0) return 0;  // UTF-16 surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (b == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (b == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = (unsigned char)text[at];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
      ++at;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++at;
    } else if (const std::size_t length = utf8_length(text, at); length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out += "\\ufffd";  // the replacement character for a byte that is not UTF-8
      ++at;
    }
  }
  return out + "\"";
}

namespace {

// The fewest significant digits, from `from` to `to`, with which `value` reads back as
// `same(read)` says (at `to` digits it always does); ".0" added where the text would read
// as an integer, so a real stays a real for a typed reader.
template <class Same>
std::string shortest_real(double value, int from, int to, Same same) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  for (int digits = from; digits <= to; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (same(std::strtod(text, nullptr))) break;
  }
  std::string out = text;
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string json_real(double value) {
  return shortest_real(value, 15, 17, [value](double read) { return read == value; });
}

std::string json_float(float value) {
  return shortest_real((double)value, 1, 9, [value](double read) { return (float)read == value; });
}

void JsonWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_) text_ += ", ";
  first_ = false;
}

JsonWriter& JsonWriter::raw(std::string_view text) {
  separate();
  text_ += text;
  return *this;
}

JsonWriter& JsonWriter::begin_object() {
  raw("{");
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  text_ += "}";
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  raw("[");
  first_ = true;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  text_ += "]";
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  raw(json_string(name) + ": ");
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) { return raw(json_string(text)); }

JsonWriter& JsonWriter::integer(long long value) { return raw(std::to_string(value)); }

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) { return raw(std::to_string(value)); }

JsonWriter& JsonWriter::real(double value) { return raw(json_real(value)); }

JsonWriter& JsonWriter::float_real(float value) { return raw(json_float(value)); }

JsonWriter& JsonWriter::boolean(bool value) { return raw(value ? "true" : "false"); }

JsonWriter& JsonWriter::null() { return raw("null"); }

JsonWriter& JsonWriter::number_text(std::string_view text) { return raw(text); }

}  // namespace common
