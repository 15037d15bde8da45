#include "width_params.h"

#include <cmath>
#include <cstdio>

#include "output_file.h"
#include "table_input.h"

namespace decayout {

namespace {

// Global stores of static storage duration, zero at program start.
double trans[kWidthExc][kWidthSpin][tables::kSlots];
double action_a[kWidthExc][kWidthSpin];
bool action_set[kWidthExc][kWidthSpin];  // the action cell was set by a line

constexpr double kWidthScale = 100000000.0;  // the 1e8 of the EMwidth width columns

bool shapes_fit(const WidthParamsConfig& cfg) {
  return cfg.emwidth.n_exc == kWidthExc && cfg.emwidth.n_spin == kWidthSpin &&
         cfg.action.n_exc == kWidthExc && cfg.action.n_spin == kWidthSpin && cfg.row_first >= 0 &&
         cfg.row_step > 0 && cfg.row_last < kWidthExc;
}

bool read_tables(const WidthParamsConfig& cfg, tables::EmwidthRead* em) {
  FILE* in = tables::open_table(cfg.emwidth.name);
  if (!in) return false;
  bool ok = tables::read_emwidth_table(cfg.emwidth, in, &trans[0][0][0], em);
  std::fclose(in);
  if (!ok) return false;

  in = tables::open_table(cfg.action.name);
  if (!in) return false;
  tables::ActionRead act;
  act.stored = &action_set[0][0];
  ok = tables::read_action_table(cfg.action, in, &action_a[0][0], &act);
  std::fclose(in);
  return ok;
}

// Both lines of one cell (row i, spin a), or nothing when Gamma_S > 0 does not hold.
// Returns whether the lines were written; a cell with lines goes to `report` too.
bool write_cell(const WidthParamsConfig& cfg, FILE* outp, FILE* outp2, int i, int a,
                CellReport* report) {
  const double* cell = trans[i][a];
  double g_n = cell[5];     // total ND width, MeV
  double g_s = cell[2];     // SD E2 width, MeV
  double rho_nd = cell[3];  // 1/MeV
  double rho_sd = cell[4];  // 1/MeV
  double s = action_a[i][a];
  if (!(g_s > 0)) return false;

  double first_ratio = g_n / g_s;
  double g_t;
  calc_gamma(cfg.tunnelling, rho_sd, s, &g_t);
  double second_ratio = g_t * rho_nd;
  double first_weid = g_n * rho_nd;
  // The width is evaluated a second time for this parameter, so a non-positive SD
  // density reports twice per cell.
  calc_gamma(cfg.tunnelling, rho_sd, s, &g_t);
  double second_weid = (g_t / g_s / rho_nd) * kWidthScale;

  std::fprintf(outp, "%d      %d      %f          %f         %f    \n", 100 * i, a, first_weid,
               second_weid, g_n * kWidthScale);
  // log(first) is the log of the reciprocal: log10(Gamma_S / Gamma_N), the GOE mesh's y;
  // log(second) = log10(Gamma_T rho_ND), its x.
  std::fprintf(outp2, "%d      %d      %f          %f         %f          %f        \n", 100 * i, a,
               first_ratio, second_ratio, std::log10(1 / first_ratio), std::log10(second_ratio));

  CellRow row;
  row.spin = a + cfg.spin_offset;
  row.e_mev = i * cfg.emwidth.exc_divisor / 1000.0;
  row.gamma_n = g_n;
  row.gamma_s = g_s;
  row.gamma_t = g_t;
  row.rho_nd = rho_nd;
  row.rho_sd = rho_sd;
  row.x = std::log10(second_ratio);
  row.y = std::log10(1 / first_ratio);
  report->add(row, s, !action_set[i][a]);
  return true;
}

}  // namespace

int run_width_params(const WidthParamsConfig& cfg, const RunRequest& request, Summary* summary) {
  if (!shapes_fit(cfg)) {
    std::fprintf(stderr, "Table shapes of the configuration do not match the stores, exiting\n");
    return 1;
  }
  tables::EmwidthRead em;
  if (!read_tables(cfg, &em)) return 1;
  if (request.check) return 0;
  // The reader keeps every index inside the store, so i_min and i_max lie in 0..199.
  int i_min = em.last_spin;
  int i_max = em.max_spin;

  // Both files are written beside their names and take them only at the end of a
  // successful run; a failed run leaves the earlier ones as they were.
  tables::OutputFile params, ratios;
  CellReport report(request);
  if (!params.create(cfg.param_file) || !ratios.create(cfg.ratio_file) || !report.create())
    return 1;
  FILE* outp = params.stream();
  FILE* outp2 = ratios.stream();
  std::fprintf(outp, "exc  spin  first_weid    second_weid     G_N \n");
  std::fprintf(outp2, "exc  spin  first_ratio      second_ratio    log(first)     log(second) \n");
  int cells = 0;  // cells with a line in each file
  if (em.lines > 0) {
    for (int i = cfg.row_first; i <= cfg.row_last; i += cfg.row_step)
      for (int a = i_min; a <= i_max; a += 2)
        if (write_cell(cfg, outp, outp2, i, a, &report)) ++cells;
  }
  *summary = report.summary();
  if (!tables::commit_all({&params, &ratios, report.file()})) return 1;
  if (cells == 0)
    std::fprintf(stderr,
                 "%s and %s hold their headers only: no cell of %s with a positive SD E2 "
                 "width was visited; check the EMwidth table\n",
                 cfg.param_file, cfg.ratio_file, cfg.emwidth.name);
  return 0;
}

}  // namespace decayout
