// Reader of the GOE table written by goe_pout: two mesh lines (three values each: low,
// high, step of the ff mesh, then of the sf mesh), then per ff point a two-value header
// line and the row's values five to a line, the row closed by a line of one value.
// Lines are scanned with "%lf  %lf  %lf  %lf  %lf" and classified by the count of
// values: 3 mesh line, 2 header (ignored), 5 values, 1 last value of a row; any other
// count is an error. "-Infinity" and "NaN" fields read as the IEEE values.
#pragma once
#include <cstdio>

namespace tables {

struct GoeMesh {
  double ff_low = 0, ff_high = 0, ff_step = 0;  // rows of the matrix (the outer mesh)
  double sf_low = 0, sf_high = 0, sf_step = 0;  // columns (the inner mesh)
};

struct GoeReader {
  const char* name;    // file name, also in the messages
  int n_rows, n_cols;  // store shape: matrix[n_rows][n_cols]
};

struct GoeRead {
  int rows = 0;        // complete rows (closed by a one-value line)
  int* row_length;     // row_length[r] = values stored in complete row r (n_rows entries)
};

// Reads the table from `in` into `matrix` and `mesh`. Returns false after printing
// "Something wrong in <name>exiting \n" for a line of another count, or a message for
// a table larger than the store (nothing is stored outside it).
bool read_goe_table(const GoeReader& cfg, FILE* in, double* matrix, GoeMesh* mesh,
                    GoeRead* result);

}  // namespace tables
