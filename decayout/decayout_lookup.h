// Decay-out probability from the GOE table: for every visited spin and excitation
// energy the point x = log10(Gamma_T rho_ND c_rho), y = log10(Gamma_S / Gamma_N) is placed
// on the GOE mesh by flooring, and 10 to the power of the stored value is written.
#pragma once

#include "cell_report.h"
#include "decayout_config.h"
#include "goe_table.h"

namespace decayout {

struct MeshCell {
  int row, col;  // cell read: inside the rows read and the values stored in that row
  bool clamped;  // the floored point lay outside them (or was infinite)
};

// Row floor((x - ff_low) / ff_step) and column floor((y - sf_low) / sf_step), each quotient
// a double before the floor. An index outside rows 0 .. rows - 1, or outside columns
// 0 .. row_length[row] - 1 of the row taken, moves to the nearest cell that was read.
// x and y must not be NaN; rows >= 1 and every row_length[r] >= 1 for r < rows.
MeshCell locate(double x, double y, const tables::GoeMesh& mesh, int rows, const int* row_length);

// Writes the decay-out table and the detail list of `cfg` from the loaded stores, and
// every cell of the table to `report` (with the standard error of pout from pout_error
// when `errors`). Returns the exit status: 1 when an output file cannot be created or
// written, or a cell has a non-positive SD level density; the files of an earlier run
// then stay as they were. A run that places no cell on the GOE mesh says so on standard
// error.
int run_goe_evaluator(const Config& cfg, bool errors, CellReport* report);

}  // namespace decayout
