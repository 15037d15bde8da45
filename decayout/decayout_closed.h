// Decay-out probability from the closed formula
//   pout = min(1, sqrt((pi/2) Gamma_T rho_ND c_rho Gamma_N / Gamma_S)),
// 0 where rho_ND > 0 fails (also a NaN density) and 1 where Gamma_S <= 0, with Gamma_T the
// quiet tunnelling width (0 for a non-positive SD level density).
#pragma once
#include <string>

#include "cell_report.h"
#include "decayout_config.h"

namespace decayout {

struct ClosedCell {
  bool listed;          // rho_ND > 0: the cell has a listing line
  double gamma_t;       // tunnelling width (MeV)
  double pout;          // before the cap at 1; NaN when the square root's argument is negative
  std::string warning;  // the warning line of a negative argument, "" for none
};

// One cell from its trans slots and action. Prints the quiet calc_gamma message when the
// SD level density is not positive; a negative argument of the root sets `warning`, for
// the caller to write (CellReport::warn).
ClosedCell closed_cell(const double* cell, double action, double c_mass, int spin, int exc_kev);

// Writes the result table of `cfg` and the listing on standard output from the loaded
// stores, and every cell of the table to `report`. Returns the exit status: 1 when the
// result file cannot be created or written (an earlier table under its name is then
// kept). A table of zeros only says so on standard error.
int run_closed_formula(const Config& cfg, CellReport* report);

}  // namespace decayout
