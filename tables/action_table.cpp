#include "action_table.h"

#include <string>

namespace tables {

namespace {

// E and J place the value in the store and must be finite; the action S may be nan or
// inf (the evaluators count such cells), but like every column it must be a whole token.
constexpr Field kColumns[3] = {Field::finite, Field::finite, Field::number};

}  // namespace

bool read_action_table(const ActionReader& cfg, FILE* in, double* action, ActionRead* result) {
  LineReader reader(in, cfg.name);
  while (reader.next()) {
    double value[3];  // E (MeV), J, S
    int begin[3] = {}, end[3] = {};
    const int n =
        std::sscanf(reader.line(), " %n%lf%n  %n%lf%n  %n%lf%n ", &begin[0], &value[0], &end[0],
                    &begin[1], &value[1], &end[1], &begin[2], &value[2], &end[2]);
    const std::string problem =
        scanned_line_problem({reader.line(), kColumns, begin, end, value, 3, n});
    if (!problem.empty()) {
      report_wrong_format(reader, problem);
      return false;
    }
    const double exc = value[0], spin = value[1], act = value[2];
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
