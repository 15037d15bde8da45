// Reader of the GOE table written by goe_pout: two mesh lines (three values each: low,
// high, step of the ff mesh, then of the sf mesh), then per ff point a two-value header
// line and the row's values five to a line, the last line of a row holding the
// remaining 1 to 5. "-Infinity" and "NaN" fields read as the IEEE values.
//
// A table is read whole or rejected: the mesh lines say how many rows and how many
// values per row it holds (goe_pout's count rule, on the values as written), and a
// table with fewer or more rows, a row cut short or too long, a fragment of a line, a
// third mesh line or a field of asterisks ends the reader with a message. A cut table
// (an interrupted run, a copy that stopped) would otherwise read as zeros or shifted
// values, which look like results.
#pragma once
#include <cstdio>

namespace tables {

struct GoeMesh {
  double ff_low = 0, ff_high = 0, ff_step = 0;  // rows of the matrix (the outer mesh)
  double sf_low = 0, sf_high = 0, sf_step = 0;  // columns (the inner mesh)
};

// What the values of a table in the GOE layout are.
enum class GoeValues {
  any,                     // any number (a table of standard errors)
  log10_mean_probability,  // log10 <P> of a mean decay-out probability: at most 0
};

// log10 <P> up to this is read as it is: the exact engines sum <P> in single precision
// and write up to 1.00007 (log10 about +0.00003). Beyond it, or +inf, a value is no
// probability.
inline constexpr double kLog10ProbabilityTolerance = 1e-4;

struct GoeReader {
  const char* name;    // file name, also in the messages
  int n_rows, n_cols;  // store shape: matrix[n_rows][n_cols]
  GoeValues values = GoeValues::any;
};

struct GoeRead {
  int rows = 0;     // complete rows
  int* row_length;  // row_length[r] = values stored in complete row r (n_rows entries)
  // When not nullptr: row_x[r] = the x of complete row r, the first value of its header
  // line (n_rows entries), what an orders file is held against (orders_table.h).
  double* row_x = nullptr;
};

// Points of goe_pout's counted loop over low, low + step, ..., high: the integer part of
// ((high + 1e-6) - low + step)/step in double, with the three values rounded to single
// precision first (goe_pout holds them as 4-byte reals) and the margin the float 1e-6;
// 0 when that is 0 or below, saturating at the largest int.
int goe_mesh_count(double low, double high, double step);

// Reads the table from `in` into `matrix` and `mesh`. Returns false after printing
// "Something wrong in <name>exiting " and a line "<name> line <n>: <what is wrong>" for
// a table that is not whole or, for GoeValues::log10_mean_probability, holds a value
// above kLog10ProbabilityTolerance or +inf (naming its row and its place in the row;
// -inf, <P> = 0, and NaN are read as they are), or a message for a table larger than
// the store (nothing is stored outside it), or the message of a read error.
//
// The whole table is checked, not only the cells a run reads: a table with a value that
// is no probability is not a GOE table, and a run that reads valid tables reads them
// as before.
bool read_goe_table(const GoeReader& cfg, FILE* in, double* matrix, GoeMesh* mesh, GoeRead* result);

}  // namespace tables
