#include "spin_shift.h"

#include <cstdio>

#include "table_input.h"

namespace spin_shift {

namespace {

// Old stores of static storage duration, zero at program start (32 MB).
double action[kTables][kOldExc][kOldSpin];

bool shapes_fit(const ConverterConfig& cfg) {
  for (const NewTable& t : cfg.tables)
    if (t.old_table.n_exc != kOldExc || t.old_table.n_spin != kOldSpin) return false;
  for (const Pass& p : cfg.passes)
    if (p.first_j < 0 || p.last_j - kSpinShift >= kOldSpin) return false;
  return cfg.last_row < kOldExc;
}

bool read_old_tables(const ConverterConfig& cfg) {
  for (int t = 0; t < kTables; ++t) {
    const tables::ActionReader& reader = cfg.tables[t].old_table;
    FILE* in = tables::open_table(reader.name);
    if (!in) return false;
    tables::ActionRead read;
    bool ok = tables::read_action_table(reader, in, &action[t][0][0], &read);
    std::fclose(in);
    if (!ok) return false;
    std::fprintf(stderr, "%s closed \n", reader.name);
  }
  return true;
}

// One new line (x MeV, spin y) of table t, taking the old entry at row i, spin index j - 10
// (spin index 0 below the shift).
void write_line(const NewTable& table, FILE* out, int t, int i, int j, double x, double y) {
  bool low = j < kSpinShift;
  double s = action[t][i][low ? 0 : j - kSpinShift];
  std::fprintf(out, low ? table.low_format : table.high_format, x, y, s);
  if (low || table.trace_high) std::fprintf(stderr, "%f  %f  %f \n", x, y, s);
}

}  // namespace

int run_converter(const ConverterConfig& cfg) {
  if (!shapes_fit(cfg)) {
    std::fprintf(stderr, "Table shapes of the configuration do not match the stores, exiting\n");
    return 1;
  }
  if (!read_old_tables(cfg)) return 1;

  std::fprintf(stderr, "opening new files \n");
  FILE* out[kTables] = {};
  for (int t = 0; t < kTables; ++t) {
    out[t] = tables::create_output(cfg.tables[t].new_name);
    if (!out[t]) {
      for (int k = 0; k < t; ++k) std::fclose(out[k]);
      return 1;
    }
  }
  std::fprintf(stderr, "new files opened\n");

  for (const Pass& p : cfg.passes) {
    for (int i = 0; i <= cfg.last_row; i += 2) {
      for (int j = p.first_j; j <= p.last_j; j += 2) {
        double x = i / 10.0;  // MeV
        double y = j + 0.5;   // new half-integer spin
        std::fprintf(stderr, "%f  %f \n", x, y);
        write_line(cfg.tables[p.first], out[p.first], p.first, i, j, x, y);
        write_line(cfg.tables[p.second], out[p.second], p.second, i, j, x, y);
      }
    }
  }
  for (FILE* f : out) std::fclose(f);
  return 0;
}

}  // namespace spin_shift
