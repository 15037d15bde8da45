// The JSON documents the programs write for the study tool (--capabilities, --summary):
// one object, UTF-8, members in the order they are added, on one line with ", " and ": "
// between the parts.
//
// Strings are escaped as RFC 8259 asks: the quote and the backslash with a backslash,
// every control character (U+0000 to U+001F) as \u00XX; valid UTF-8 passes through as it
// is, and a byte that is not part of valid UTF-8 (a path in another encoding) becomes
// \ufffd, so the document stays UTF-8. Reals are written with the fewest of 15, 16 or 17
// significant digits that read back as the same double, with ".0" added to a real that
// would read as an integer; a NaN or an infinity, which JSON cannot hold, is null.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

// `value` as a JSON number that reads back as the same double; "null" when not finite.
std::string json_real(double value);

// `value`, a single-precision number the program computed in float (a mesh point x),
// with the fewest digits that read back as the same float: -4.9, not the double nearest
// it; "null" when not finite.
std::string json_float(float value);

// Builds one JSON document. Values are added after a key inside an object, or one after
// another inside an array; the commas are the writer's. The caller opens and closes
// objects and arrays in pairs.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& integer(long long value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& real(double value);
  JsonWriter& float_real(float value);  // json_float
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // A number as a program wrote it in its own table (e.g. "0.50000"), written as it is:
  // the reader sees the same decimal. `text` must be a JSON number.
  JsonWriter& number_text(std::string_view text);

  // The document so far (whole once every object and array is closed).
  const std::string& text() const { return text_; }

 private:
  // Writes the comma before a value or key that is not the first of its container.
  void separate();
  JsonWriter& raw(std::string_view text);

  std::string text_;
  bool first_ = true;       // no member or element yet in the innermost container
  bool after_key_ = false;  // a key was written: its value follows without a comma
};

}  // namespace common
