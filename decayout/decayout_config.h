// Configuration record of the decay-out evaluators decayout_pb196a, decayout_pb196b and
// decayout_pb196d: everything in which the three programs differ. The records are in
// programs.cpp; run_decayout (decayout_run.h) runs one.
#pragma once

#include "command_line.h"

namespace decayout {

// Factor on the ND level density in x = log10(Gamma_T rho_ND c_rho) and in the closed
// formula: 1 in every program (kept as a named factor: the model writes it so).
inline constexpr double c_rho = 1.0;

// Excitation grid of the trans and action_a stores.
enum class Grid {
  kev100,  // 200 x 200 cells, one index per 100 keV: EMwidth exc / 100, action floor(10 E)
  kev1,    // 5500 x 65 cells, one index per keV: EMwidth exc itself, action floor(1000 E)
};

// How a cell's decay-out probability is obtained.
enum class Evaluation {
  goe_lookup,      // 10^matrix[r][c] at the GOE mesh cell of (x, y); reads the GOE table
  closed_formula,  // min(1, sqrt((pi/2) Gamma_T rho_ND c_rho Gamma_N / Gamma_S)); no GOE table
};

struct Config {
  common::ProgramHelp help;    // the program's name (help.name) and what --help prints
  const char* emwidth_table;   // EMwidth table read into trans
  const char* action_table;    // action table read into action_a
  const char* goe_table;       // GOE table read into matrix (goe_lookup only); nullptr in
                               // the records: the program supplies the path (programs.h)
  const char* decayout_table;  // result table, one row per visited spin
  const char* detail_list;     // one line per looked-up cell (goe_lookup only)
  Grid grid;                   // store shapes and excitation scales
  Evaluation evaluation;
  bool echo;          // echo every input line and dump the GOE matrix
  int first_spin;     // spins visited: first_spin, first_spin + 2, ... <= action_spin_max
  int label_offset;   // row label of a computed row = spin - label_offset
  int filler_offset;  // first filler row label = action_spin_max + filler_offset
  double c_mass;      // mass factor in the tunnelling exponent
};

}  // namespace decayout
