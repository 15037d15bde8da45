// The JSON writer of common/: strings escaped as RFC 8259 asks, reals that read back,
// non-finite values as null, and documents a strict reader takes whole.
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "json_value.h"

namespace {

using testing_support::JsonParser;
using testing_support::JsonValue;

// One input string, a label naming the case, and the exact quoted text that json_string must
// return for it.
struct EscapeCase {
  const char* what;
  std::string text;
  std::string json;
};

TEST(JsonWriter, EscapesStrings) {
  const EscapeCase cases[] = {
      {"plain", "fort.13", "\"fort.13\""},
      {"quote", "say \"x\"", "\"say \\\"x\\\"\""},
      {"backslash", "a\\b", "\"a\\\\b\""},
      {"newline", "line\n", "\"line\\u000a\""},
      {"tab and carriage return", "\t\r", "\"\\u0009\\u000d\""},
      {"other control characters", std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {"a NUL byte", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"delete is no control character of JSON", "\x7f", "\"\x7f\""},
      {"UTF-8 passes through", "\xce\x93_T \xe2\x86\x92 \xf0\x9f\x98\x80",
       "\"\xce\x93_T \xe2\x86\x92 \xf0\x9f\x98\x80\""},
      {"a Latin-1 byte is no UTF-8", "caf\xe9", "\"caf\\ufffd\""},
      {"a sequence cut short", "\xe2\x86", "\"\\ufffd\\ufffd\""},
      {"an overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"a surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"empty", "", "\"\""},
  };
  for (const EscapeCase& c : cases) {
    const std::string json = common::json_string(c.text);
    EXPECT_EQ(json, c.json) << c.what;
    JsonValue read;
    std::string error;
    // ASSERT stops the whole test at the first case whose output the strict reader refuses.
    ASSERT_TRUE(JsonParser::parse(json, &read, &error)) << c.what << ": " << error;
    // Text holding a replacement character cannot read back as its input bytes, so only the other
    // cases check the round trip.
    if (c.json.find("fffd") == std::string::npos) {
      EXPECT_EQ(read.text, c.text) << c.what;
    }
  }
}

TEST(JsonWriter, RealsReadBackAndNonFiniteIsNull) {
  // The cases include the smallest subnormal, the largest double and negative zero.
  const double exact[] = {0.1,
                          1.0 / 3.0,
                          -2.5e-300,
                          1e300,
                          0.143,
                          4.9e-324,
                          std::numeric_limits<double>::max(),
                          2147483647.0,
                          -0.0};
  for (double v : exact) {
    const std::string text = common::json_real(v);
    JsonValue read;
    std::string error;
    ASSERT_TRUE(JsonParser::parse(text, &read, &error)) << error;
    // Exact equality: the text must read back as the very double written, not a nearby one.
    EXPECT_EQ(read.number, v) << text;
    // -0.0 == 0.0 holds, so the sign of zero is checked apart.
    EXPECT_EQ(std::signbit(read.number), std::signbit(v)) << text;
  }
  EXPECT_EQ(common::json_real(0.5), "0.5");
  EXPECT_EQ(common::json_real(0.1), "0.1");  // the shortest text that reads back
  // The ".0" keeps 3.0 from reading as an integer.
  EXPECT_EQ(common::json_real(3.0), "3.0");  // stays a real for a typed reader
  EXPECT_EQ(common::json_real(1e300), "1e+300");
  // NaN and both infinities become the JSON literal null.
  EXPECT_EQ(common::json_real(std::nan("")), "null");
  EXPECT_EQ(common::json_real(INFINITY), "null");
  EXPECT_EQ(common::json_real(-INFINITY), "null");
}

// A mesh point the program computed in float: the shortest text that reads back as that
// float, not the 17 digits of the double nearest it.
TEST(JsonWriter, FloatsReadBackAsTheSameFloat) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{-4.9f, "-4.9"},   {3.5f, "3.5"},
               {-5.0f, "-5.0"},   {0.1f, "0.1"},
               {1e-30f, "1e-30"}, {std::numeric_limits<float>::denorm_min(), "1e-45"},
               {NAN, "null"},     {INFINITY, "null"}};
  // Each case must match the text exactly, and each finite one must also read back as the same
  // float.
  for (const auto& c : cases) {
    EXPECT_EQ(common::json_float(c.value), c.text);
    // "null" does not parse as a number, so the NaN and infinity cases skip the read-back check.
    if (std::isfinite(c.value)) {
      // strtof rounds to float, so "0.1" compares equal to 0.1f even though it is not the double
      // 0.1.
      EXPECT_EQ(std::strtof(c.text, nullptr), c.value) << c.text;
    }
  }
}

TEST(JsonWriter, WritesNestedDocumentsInOrder) {
  // key() and the value writers return the writer, so a key and its value chain on one line.
  common::JsonWriter json;
  json.begin_object();
  json.key("format").integer(1);
  json.key("name").string("a\"b");
  json.key("list").begin_array();
  json.begin_object().key("x").real(-5.0).key("short").boolean(false).end_object();
  json.begin_object().key("x").real(std::nan("")).key("short").boolean(true).end_object();
  json.end_array();
  json.key("empty").begin_array().end_array();
  json.key("none").null();
  // The largest 64-bit unsigned value is checked digit for digit in the text below; the reader
  // only gets a double.
  json.key("big").unsigned_integer(18446744073709551615ULL);
  // number_text writes its text unchanged, keeping the trailing zeros.
  json.key("as written").number_text("0.50000");
  json.end_object();
  EXPECT_EQ(json.text(),
            "{\"format\": 1, \"name\": \"a\\\"b\", \"list\": [{\"x\": -5.0, \"short\": false}, "
            "{\"x\": null, \"short\": true}], \"empty\": [], \"none\": null, "
            "\"big\": 18446744073709551615, \"as written\": 0.50000}");
  JsonValue read;
  std::string error;
  ASSERT_TRUE(JsonParser::parse(json.text(), &read, &error)) << error;
  // The reader keeps members in order, so this also checks the writer's key order.
  EXPECT_EQ(read.keys(), (std::vector<std::string>{"format", "name", "list", "empty", "none", "big",
                                                   "as written"}));
  EXPECT_EQ(read["list"].items.size(), 2u);
  // The NaN given to real() was written as null.
  EXPECT_TRUE(read["list"].items[1]["x"].is_null());
}

}  // namespace
