/*
 * Formats values into the fixed-width number fields of the tables and builds the mesh, header and
 * block lines from them. Each field function handles NaN and infinities before printf so the width
 * holds. lines_of_five gives both kinds of block the same five-per-line layout.
 */
#include "table_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace goe {

std::string fixed_field(double value) {
  if (std::isnan(value)) return "      NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : " Infinity";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%9.5f", value);
  // A finite value with a wider integer part overflows the 9 characters: 1000.0 prints as
  // "1000.00000" (10 characters) and is starred. The 400-byte buffer holds %9.5f of any finite
  // double.
  if (std::strlen(buf) > 9) return "*********";
  // A small negative value such as -0.000001 prints as " -0.00000" and is replaced.
  if (std::strcmp(buf, " -0.00000") == 0) return "  0.00000";
  return buf;
}

std::string exponent_field(double value) {
  if (!std::isfinite(value)) return "************";
  if (value == 0.0) return " 0.00000E+00";
  // d.dddde+xx -> 0.ddddd E(xx+1): the same five significant digits, same rounding.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4e", std::fabs(value));
  const char digits[6] = {buf[0], buf[2], buf[3], buf[4], buf[5], '\0'};
  // The exponent is read from after "d.dddde", with its sign, so three-digit exponents also work.
  // Example: 12345.6 gives "1.2346e+04", which becomes " 0.12346E+05". A value that rounds up,
  // such as 9.99996, gives "1.0000e+01" and becomes " 0.10000E+02".
  const int exponent = std::atoi(buf + 7) + 1;
  char out[64];
  std::snprintf(out, sizeof out, "%s0.%sE%c%02d", value < 0 ? "-" : " ", digits,
                exponent < 0 ? '-' : '+', std::abs(exponent));
  return out;
}

std::string standard_error_field(double value) {
  char buf[64];
  if (std::isnan(value))
    std::snprintf(buf, sizeof buf, "%13s", "NaN");
  else if (std::isinf(value))
    std::snprintf(buf, sizeof buf, "%13s", value < 0 ? "-Infinity" : "Infinity");
  else
    std::snprintf(buf, sizeof buf, "%13.6E", value);
  return buf;
}

std::string mesh_line(float low, float high, float step) {
  return "  " + fixed_field(low) + " " + fixed_field(high) + " " + fixed_field(step) + "\n";
}

std::string header_line(float x, float g) {
  return "     " + fixed_field(x) + " " + exponent_field(g) + "\n";
}

namespace {

// Values five to a line in the fields `field` writes.
template <typename T, typename Field>
std::string lines_of_five(const T* values, int count, Field field) {
  std::string out;
  if (count <= 0) return "\n";
  for (int j = 0; j < count; ++j) {
    if (j % 5 != 0) out += ' ';
    out += field(values[j]);
    // A line breaks after every fifth value and after the last one, so count = 7 gives lines of 5
    // and 2 values.
    if (j % 5 == 4 || j == count - 1) out += '\n';
  }
  return out;
}

}  // namespace

std::string block_lines(const float* values, int count) {
  return lines_of_five(values, count, [](float v) { return fixed_field(v); });
}

std::string standard_error_lines(const double* values, int count) {
  return lines_of_five(values, count, standard_error_field);
}

}  // namespace goe
