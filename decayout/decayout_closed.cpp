#include "decayout_closed.h"

#include <cmath>
#include <cstdio>

#include "decayout_rows.h"
#include "decayout_tables.h"
#include "output_file.h"
#include "tunnelling.h"

namespace decayout {

namespace {}

ClosedCell closed_cell(const double* cell, double action, double c_mass, int spin, int exc_kev) {
  ClosedCell r{false, 0.0, 0.0, ""};
  if (!(cell[kRhoNd] > 0)) return r;
  r.listed = true;
  calc_gamma(Tunnelling{c_mass, false}, cell[kRhoSd], action, &r.gamma_t);
  // P = Gamma_T rho_ND c_rho Gamma_N: Gamma_T in units of the ND spacing times Gamma_N.
  double p = r.gamma_t * cell[kRhoNd] * c_rho * cell[kGammaN];
  if (cell[kGammaS] > 0) {
    double arg = (pi / 2.0) * (p / cell[kGammaS]);
    if (arg < 0)
      r.warning =
          printf_text("spin %d exc %d: negative argument %f of the square root, pout not a number",
                      spin, exc_kev, arg);
    r.pout = std::sqrt(arg);
  } else {
    r.pout = 1.0;
  }
  return r;
}

int run_closed_formula(const Config& cfg, CellReport* report) {
  GridShape g = grid_shape(cfg.grid);
  // Written beside its name; it takes the name only when the whole table is on the disk.
  tables::OutputFile table;
  if (!table.create(cfg.decayout_table) || !report->create()) return 1;
  FILE* outp = table.stream();
  std::printf("spin   exc   Gamma_t   lev_ND    sum_ND    E2_SD  ===>  pout \n");

  static double pout[kFineExc];  // values of the row being computed, by excitation index
  const int exc_step = 200 / g.kev_per_index;
  bool any_nonzero = false;  // a computed cell other than 0 (a NaN counts as one)
  // The spin store ends at n_spin - 1 (64 on the 1-keV grid) whatever action_spin_max says.
  for (int spin = cfg.first_spin; spin <= action_spin_max && spin < g.n_spin; spin += 2) {
    std::fprintf(outp, " %d ", spin - cfg.label_offset);
    for (int k = 0; k < kExcPoints; ++k) {
      int e = k * exc_step;
      const double* cell = trans_at(g, e, spin);
      ClosedCell c = closed_cell(cell, action_at(g, e, spin), cfg.c_mass, spin, e);
      if (!c.warning.empty()) report->warn(c.warning);
      pout[e] = c.pout;
      if (c.listed)
        std::printf("%d   %d   %f  %f  %f  %f ==> %f \n", spin, e * g.kev_per_index,
                    c.gamma_t * 1e6, cell[kRhoNd], cell[kE1Nd] + cell[kE2Nd], cell[kGammaS],
                    pout[e]);
      if (pout[e] > 1.0) pout[e] = 1.0;
      any_nonzero = any_nonzero || pout[e] != 0.0;
      CellRow row = table_cell_row(g, spin, e);
      if (c.listed) row.gamma_t = c.gamma_t;
      // x and y of the cell as the GOE evaluators form them; with Gamma_S = 0 the cell has
      // no place on the mesh (y would be -inf) and both stay empty, as in a and b.
      if (c.listed && cell[kGammaS] != 0) {
        row.x = std::log10(c.gamma_t * cell[kRhoNd] * c_rho);
        row.y = std::log10(cell[kGammaS] / cell[kGammaN]);
      }
      row.pout = pout[e];
      report->add(row, action_at(g, e, spin), !action_is_set(g, e, spin));
      std::fprintf(outp, " %f  ", pout[e]);
    }
    std::fprintf(outp, "\n");
  }
  write_filler_rows(outp, action_spin_max + cfg.filler_offset);
  if (!tables::commit_all({&table, report->file()})) return 1;
  if (!any_nonzero)
    report->warn(printf_text("Every pout in %s is 0: check the input tables %s and %s",
                             cfg.decayout_table, cfg.emwidth_table, cfg.action_table));
  return 0;
}

}  // namespace decayout
