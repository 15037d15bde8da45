#include "emwidth_table.h"

#include <string>

namespace tables {

namespace {

// Every quantity of a line must be finite, with one exception: at a cell where no ND
// minimum lies below the SD state the EM-width programs write their 0/0, a nan, for the
// ND widths (columns 3-5) and the ND level density (column 7); the evaluators count such
// cells. A nan elsewhere, or an inf anywhere, would reach them as a plausible-looking
// pout. Column 2, the excitation in keV, is an integer: "%d" alone would take 200 of
// "200.0" (and hand ".0" to the next column) and wrap values beyond the int range onto
// another cell.
constexpr Field kColumns[8] = {Field::finite,        Field::integer,       Field::nan_or_finite,
                               Field::nan_or_finite, Field::nan_or_finite, Field::finite,
                               Field::nan_or_finite, Field::finite};

}  // namespace

bool read_emwidth_table(const EmwidthReader& cfg, FILE* in, double* trans, EmwidthRead* result) {
  LineReader reader(in, cfg.name);
  while (reader.next()) {
    double value[8] = {};  // file order; value[1] unused (column 2 goes to exc_kev)
    int begin[8] = {}, end[8] = {};
    int exc_kev = 0;
    const int n = std::sscanf(
        reader.line(), " %n%lf%n  %n%d%n  %n%lf%n  %n%lf%n  %n%lf%n  %n%lf%n  %n%lf%n  %n%lf%n",
        &begin[0], &value[0], &end[0], &begin[1], &exc_kev, &end[1], &begin[2], &value[2], &end[2],
        &begin[3], &value[3], &end[3], &begin[4], &value[4], &end[4], &begin[5], &value[5], &end[5],
        &begin[6], &value[6], &end[6], &begin[7], &value[7], &end[7]);
    const std::string problem =
        scanned_line_problem({reader.line(), kColumns, begin, end, value, 8, n});
    if (!problem.empty()) {
      report_wrong_format(reader, problem);
      return false;
    }
    const double spin = value[0], e2_nd = value[2], e1_nd = value[3], sum_nd = value[4],
                 e2_sd = value[5], lev_nd = value[6], lev_sd = value[7];
    ++result->lines;
    int spin_index = store_index(spin, cfg.n_spin);
    int exc_index = exc_kev / cfg.exc_divisor;
    if (spin_index < 0 || exc_index < 0 || exc_index >= cfg.n_exc) {
      if (cfg.out_of_range == OutOfRange::skip) continue;
      report_out_of_range(cfg.name, reader.line_number(), cfg.n_exc, cfg.n_spin);
      return false;
    }
    result->last_spin = spin_index;
    if (spin_index > result->max_spin) result->max_spin = spin_index;

    double* cell = trans_cell(trans, cfg.n_spin, exc_index, spin_index);
    cell[0] = e2_nd;
    cell[1] = e1_nd;
    cell[2] = e2_sd / cfg.width_divisor;
    cell[3] = lev_nd;
    cell[4] = lev_sd;
    cell[5] = sum_nd / cfg.width_divisor;
    if (cfg.echo) {
      std::printf("spin %d exc %d ", spin_index, exc_kev);
      std::printf("%d   %d  %f    %f   %f   %f \n", spin_index, exc_index, cell[5], cell[2],
                  cell[3], cell[4]);
    }
  }
  return !reader.failed();
}

}  // namespace tables
