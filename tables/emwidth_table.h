// Reader of the EMwidth table: one line per (SD spin, excitation energy) with eight
// columns, scanned with "%lf  %d  %lf  %lf  %lf  %lf  %lf  %lf": eight whole number tokens,
// column 2 an int, every one finite but for the nan the EM-width programs write in the ND
// columns 3, 4, 5 and 7 of a cell without ND minima; anything after them is ignored. A line fills
// the six slots of one cell of `trans`, in the slot order the evaluators use:
//   slot 0 = column 3 (E2_ND*1e8), 1 = column 4 (E1_ND*1e8), 2 = column 6 (E2_SD*1e8),
//   3 = column 7 (ND level density), 4 = column 8 (SD level density),
//   5 = column 5 (sum*1e8, the total ND width).
// Cell indices: spin index floor(column 1), excitation index column 2 / exc_divisor
// (integer division, truncating toward zero).
#pragma once
#include <cstdio>

#include "table_input.h"

namespace tables {

constexpr int kSlots = 6;

struct EmwidthReader {
  const char* name;      // file name, also in the messages
  int exc_divisor;       // keV per excitation index: 100, or 1 on the 1-keV grid
  int n_exc, n_spin;     // store shape: trans[n_exc][n_spin][kSlots]
  bool echo;             // per-line echo on standard output
  double width_divisor;  // slots 2 and 5 are stored as column / width_divisor
  OutOfRange out_of_range;
};

struct EmwidthRead {
  int lines = 0;      // lines parsed
  int last_spin = 0;  // spin index of the last line parsed (kept when there is none)
  int max_spin = 0;   // largest spin index of any line, never below 0
};

// Reads the table from `in` into `trans` (a double[n_exc][n_spin][kSlots] store).
// Returns false after printing the message of a wrong-format line or of a line
// outside the store (with OutOfRange::fail); `result` then holds what was read so far.
bool read_emwidth_table(const EmwidthReader& cfg, FILE* in, double* trans, EmwidthRead* result);

// Cell access into a flat trans store.
inline double* trans_cell(double* trans, int n_spin, int exc, int spin) {
  return trans + (static_cast<long>(exc) * n_spin + spin) * kSlots;
}

}  // namespace tables
