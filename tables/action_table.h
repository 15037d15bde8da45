// Reader of an action table (".act"): one line per grid point with excitation energy E
// (MeV), spin J and tunnelling action S, scanned with "%lf  %lf  %lf ": three whole number
// tokens, E and J finite (S may be nan or inf); anything after them is ignored. The action goes
// to action[floor(E * exc_scale)][floor(J)]; a later line for a cell replaces an earlier
// one, and cells no line names keep their value (0 from program start).
#pragma once
#include <cstdio>

#include "table_input.h"

namespace tables {

struct ActionReader {
  const char* name;   // file name, also in the messages
  double exc_scale;   // excitation indices per MeV: 10 (100-keV grid) or 1000 (1-keV grid)
  int n_exc, n_spin;  // store shape: action[n_exc][n_spin]
  bool echo_values;   // "%f %f %f \n" with the three values as read, on standard error
  bool echo_cells;    // "exc %d  spin %d  act %f \n" on standard output
  OutOfRange out_of_range;
};

struct ActionRead {
  int lines = 0;      // lines parsed
  int last_spin = 0;  // spin index of the last line stored: the action_spin_max of the table
  // When not null, a bool[n_exc][n_spin] mask (false at start) in which the reader sets
  // the cell of every line it stores: a cell left false was named by no line and keeps
  // the store's value (0 from program start, read as an action S = 0).
  bool* stored = nullptr;
};

// Reads the table from `in` into `action` (a double[n_exc][n_spin] store). Returns false
// after printing the message of a wrong-format line or of a line outside the store.
bool read_action_table(const ActionReader& cfg, FILE* in, double* action, ActionRead* result);

}  // namespace tables
