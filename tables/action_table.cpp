#include "action_table.h"

namespace tables {

bool read_action_table(const ActionReader& cfg, FILE* in, double* action, ActionRead* result) {
  LineReader reader(in, cfg.name);
  while (reader.next()) {
    double exc, spin, act;
    const int n = std::sscanf(reader.line(), "%lf  %lf  %lf ", &exc, &spin, &act);
    if (n != 3) {
      report_wrong_format(reader, count_mismatch(3, n));
      return false;
    }
    ++result->lines;
    if (cfg.echo_values) std::fprintf(stderr, "%f %f %f \n", exc, spin, act);
    int spin_index = store_index(spin, cfg.n_spin);
    int exc_index = store_index(exc * cfg.exc_scale, cfg.n_exc);
    if (spin_index < 0 || exc_index < 0) {
      if (cfg.out_of_range == OutOfRange::skip) continue;
      report_out_of_range(cfg.name, reader.line_number(), cfg.n_exc, cfg.n_spin);
      return false;
    }
    result->last_spin = spin_index;
    const long cell = static_cast<long>(exc_index) * cfg.n_spin + spin_index;
    action[cell] = act;
    if (result->stored) result->stored[cell] = true;
    if (cfg.echo_cells) std::printf("exc %d  spin %d  act %f \n", exc_index, spin_index, act);
  }
  return !reader.failed();
}

}  // namespace tables
