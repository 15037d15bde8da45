#include "spin_shift.h"

#include <cstdio>

#include "output_file.h"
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
// (spin index 0 below the shift). Returns the action written.
double write_line(const NewTable& table, FILE* out, int t, int i, int j, double x, double y) {
  bool low = j < kSpinShift;
  double s = action[t][i][low ? 0 : j - kSpinShift];
  std::fprintf(out, low ? table.low_format : table.high_format, x, y, s);
  if (low || table.trace_high) std::fprintf(stderr, "%f  %f  %f \n", x, y, s);
  return s;
}

// The start of every run: the record fits the stores and every old table loads.
bool read_inputs(const ConverterConfig& cfg) {
  if (!shapes_fit(cfg)) {
    std::fprintf(stderr, "Table shapes of the configuration do not match the stores, exiting\n");
    return false;
  }
  return read_old_tables(cfg);
}

}  // namespace

int check_converter(const ConverterConfig& cfg) { return read_inputs(cfg) ? 0 : 1; }

int run_converter(const ConverterConfig& cfg) {
  if (!read_inputs(cfg)) return 1;

  std::fprintf(stderr, "opening new files \n");
  // The new tables are written beside their names and take them only at the end of a
  // successful run; a failed run leaves the earlier ones as they were.
  tables::OutputFile file[kTables];
  FILE* out[kTables] = {};
  for (int t = 0; t < kTables; ++t) {
    if (!file[t].create(cfg.tables[t].new_name)) return 1;
    out[t] = file[t].stream();
  }
  std::fprintf(stderr, "new files opened\n");

  bool nonzero[kTables] = {};  // an action other than 0 written (a NaN counts as one)

  for (const Pass& p : cfg.passes) {
    for (int i = 0; i <= cfg.last_row; i += 2) {
      for (int j = p.first_j; j <= p.last_j; j += 2) {
        double x = i / 10.0;  // MeV
        double y = j + 0.5;   // new half-integer spin
        std::fprintf(stderr, "%f  %f \n", x, y);
        for (int t : {p.first, p.second})
          if (write_line(cfg.tables[t], out[t], t, i, j, x, y) != 0.0) nonzero[t] = true;
      }
    }
  }
  static_assert(kTables == 4, "commit every new table");
  if (!tables::commit_all({&file[0], &file[1], &file[2], &file[3]})) return 1;
  for (int t = 0; t < kTables; ++t)
    if (!nonzero[t])
      std::fprintf(stderr,
                   "Every action in %s is 0: %s holds no action other than 0 at the cells "
                   "carried over; check it\n",
                   cfg.tables[t].new_name, cfg.tables[t].old_table.name);
  return 0;
}

}  // namespace spin_shift
