// Decay-out probability from the GOE table: for every visited spin and excitation
// energy the point x = log10(Gamma_T rho_ND c_rho), y = log10(Gamma_S / Gamma_N) is placed
// on the GOE mesh by flooring, and 10 to the power of the stored value is written.
#pragma once

#include <optional>

#include "cell_report.h"
#include "decayout_config.h"
#include "goe_table.h"

namespace decayout {

struct MeshCell {
  int row, col;  // cell read: inside the rows read and the values stored in that row
  bool clamped;  // the floored point lay outside them (or was infinite)
  int clamped_x = 0, clamped_y = 0;  // -1: the row (column) index lay below 0, +1: above
                                     // the last, 0: inside
  double fx = 0, fy = 0;             // where (x, y) lies between mesh point row (col) and the next,
                                     // 0 .. 1; 0 when clamped
};

// Row floor((x - ff_low) / ff_step) and column floor((y - sf_low) / sf_step), each quotient
// a double before the floor. An index outside rows 0 .. rows - 1, or outside columns
// 0 .. row_length[row] - 1 of the row taken, moves to the nearest cell that was read.
// x and y must not be NaN; rows >= 1 and every row_length[r] >= 1 for r < rows.
MeshCell locate(double x, double y, const tables::GoeMesh& mesh, int rows, const int* row_length);

// A GOE table as read: value (r, c) at values[r * stride + c], for r < rows and
// c < row_length[r].
struct GoeView {
  const double* values;
  int stride;
  const tables::GoeMesh* mesh;
  int rows;
  const int* row_length;
};

// log10 <P> interpolated bilinearly over the four mesh points around the located point:
// (1 - fx)(1 - fy) v[r][c] + fx (1 - fy) v[r+1][c] + (1 - fx) fy v[r][c+1] + fx fy v[r+1][c+1].
// A point of weight 0 is left out (so a mesh point itself gives its value exactly, even
// beside a -Infinity); a neighbour the table lacks (past the last row, or past the end of
// a row) drops that direction, so beyond an edge the value runs along the edge row or
// column, and beyond a corner it is the corner's value.
double interpolate_log10(const GoeView& table, const MeshCell& cell);

// The columns of the cell file that say how far a cell read from `table` at (x, y) can be
// trusted: clamped_x, clamped_y, pout_interp, lookup_error (row->pout must be set), and,
// when `sample` is given, x_limit at y and finite_size.
void set_lookup_trust(const GoeView& table, const MeshCell& cell, double x, double y,
                      const std::optional<GoeSample>& sample, CellRow* row);

// Writes the decay-out table and the detail list of `cfg` from the loaded stores, and
// every cell of the table to `report` (with the standard error of pout from pout_error
// when `errors`). Returns the exit status: 1 when an output file cannot be created or
// written, or a cell has a non-positive SD level density; the files of an earlier run
// then stay as they were. A run that places no cell on the GOE mesh says so on standard
// error.
int run_goe_evaluator(const Config& cfg, bool errors, CellReport* report);

}  // namespace decayout
