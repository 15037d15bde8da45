// Width ratios: for every visited (excitation row, spin) cell of an EMwidth table with a
// positive SD E2 width, the combinations of widths, level densities and tunnelling width
// that place the cell on the GOE mesh.
#pragma once

#include "action_table.h"
#include "cell_report.h"
#include "command_line.h"
#include "emwidth_table.h"
#include "tunnelling.h"

namespace decayout {

// Store shapes: trans[200][200][6], action_a[200][200] (excitation row x spin).
constexpr int kWidthExc = 200, kWidthSpin = 200;

struct WidthParamsConfig {
  common::ProgramHelp help;  // the program's name (help.name) and what --help prints
  // EMwidth table; width_divisor 1e8 turns slots 2 (Gamma_S) and 5 (Gamma_N) into MeV.
  tables::EmwidthReader emwidth;
  tables::ActionReader action;
  Tunnelling tunnelling;   // the quiet form: goes on with 0 for lev <= 0
  const char* param_file;  // exc, spin, first_weid, second_weid, G_N
  const char* ratio_file;  // exc, spin, first_ratio, second_ratio, log(first), log(second)
  int row_first, row_last, row_step;  // excitation rows visited (100-keV steps)
  double spin_offset;  // true spin = spin index + spin_offset (0.5: half-integer spins)
};

// Loads both tables and writes both output files. Spins i_min, i_min + 2, ... <= i_max
// are visited in every row, with i_min the spin of the last EMwidth line and i_max the
// largest spin of any line; a table without lines visits no cell. Returns the exit
// status: 0, or 1 after the message of an input or output failure (the files of an
// earlier run then stay as they were). Files with no cell's line say so on standard
// error. The cells with lines go to the cell file of `request` (no pout: no GOE table is
// read); `summary` receives their counts.
int run_width_params(const WidthParamsConfig& cfg, const RunRequest& request, Summary* summary);

}  // namespace decayout
