// Action table converter: rewrites action tables onto half-integer spins. An old cell
// (excitation row i, spin index s) reappears as the new line (i / 10 MeV, s + 10.5, S)
// for even rows i <= 50; the new spins below 10.5 carry the old entry at spin index 0 of
// the same row. Two tables share a pass over one spin parity.
#pragma once

#include "action_table.h"
#include "command_line.h"

namespace spin_shift {

constexpr int kTables = 4;
// Old stores: action[1000][1000] per table (excitation row x spin index).
constexpr int kOldExc = 1000, kOldSpin = 1000;
// Shift of the spin index: the new spin j + 0.5 takes the old spin index j - 10.
constexpr int kSpinShift = 10;

struct NewTable {
  tables::ActionReader old_table;  // the old table and how it is read
  const char* new_name;            // the new table
  const char* low_format;          // line format of new spins below 10.5
  const char* high_format;         // line format of new spins from 10.5 up
  bool trace_high;                 // "%f  %f  %f \n" on standard error for high lines too
};

// One pass writes two new tables, interleaved, over new spins j + 0.5 with
// j = first_j, first_j + 2, ... <= last_j, and rows 0, 2, ..., last_row.
struct Pass {
  int first, second;  // indices into ConverterConfig::tables, written in this order
  int first_j, last_j;
};

struct ConverterConfig {
  common::ProgramHelp help;  // the program's name (help.name) and what --help prints
  NewTable tables[kTables];  // read, created and closed in this order
  Pass passes[2];
  int last_row;  // highest excitation row carried over (100-keV steps)
};

// Reads all old tables, then creates and writes all new ones. Returns the exit status:
// 0, or 1 after the message of an input or output failure (no new table is created
// when an old one fails to load; a new table that cannot be created or written leaves
// the tables of an earlier run as they were). A new table of zero actions only is
// named on standard error.
int run_converter(const ConverterConfig& cfg);

// Reads every old table as run_converter() does and creates nothing: the exit status
// run_converter() would have after reading them.
int check_converter(const ConverterConfig& cfg);

}  // namespace spin_shift
