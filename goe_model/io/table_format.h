// Number fields of the GOE table, the GOE variance table and the table of the standard
// error of the mean.
#pragma once
#include <string>

namespace goe {

// Fixed field, width 9, 5 decimals ("  0.50000", " -0.50000"). A negative value that
// rounds to zero is written "  0.00000"; -inf "-Infinity", +inf " Infinity", NaN
// "      NaN"; a finite value wider than 9 characters "*********".
std::string fixed_field(double value);

// Exponent field, width 12: mantissa 0.ddddd with 5 digits, "E", sign and two exponent
// digits (1e-5 -> " 0.10000E-04"); 0 -> " 0.00000E+00"; non-finite -> 12 asterisks.
std::string exponent_field(double value);

// Standard-error field, width 13: "%13.6E", seven significant digits (1.5e-4 ->
// " 1.500000E-04"); NaN (a single realisation: no spread) "          NaN", +inf
// "     Infinity", as strtod reads them back.
std::string standard_error_field(double value);

// A mesh line: 2 blanks, then the three values in fixed fields separated by one blank.
std::string mesh_line(float low, float high, float step);

// An outer point's header line: 5 blanks, x in a fixed field, 1 blank, G in an
// exponent field.
std::string header_line(float x, float g);

// A block: values five to a line, one blank between them, the last line holding the
// remaining 1 to 5 values; an empty block is a single empty line.
std::string block_lines(const float* values, int count);

// The same layout with standard-error fields.
std::string standard_error_lines(const double* values, int count);

}  // namespace goe
