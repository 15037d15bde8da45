#include "emwidth_table.h"

#include <string>

namespace tables {

bool read_emwidth_table(const EmwidthReader& cfg, FILE* in, double* trans, EmwidthRead* result) {
  LineReader reader(in, cfg.name);
  while (reader.next()) {
    double spin, e2_nd, e1_nd, sum_nd, e2_sd, lev_nd, lev_sd;
    int exc_kev;
    int exc_begin = 0, exc_end = 0;  // where the integer column's digits lie
    int n =
        std::sscanf(reader.line(), "%lf  %n%d%n  %lf  %lf  %lf  %lf  %lf  %lf", &spin, &exc_begin,
                    &exc_kev, &exc_end, &e2_nd, &e1_nd, &sum_nd, &e2_sd, &lev_nd, &lev_sd);
    if (n != 8) {
      report_wrong_format(reader, count_mismatch(8, n));
      return false;
    }
    // "%d" alone would take 200 of "200.0" (and hand ".0" to the next column) and wrap
    // values beyond the int range onto another cell.
    const std::string problem = integer_field_problem(reader.line(), exc_begin, exc_end, 2);
    if (!problem.empty()) {
      report_wrong_format(reader, problem);
      return false;
    }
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
