// The minima table store, its reader, and the store of ND minima of the current spin.
#include <cstdio>
#include <string>

#include "emwidth.h"
#include "table_input.h"

namespace emwidth {

namespace {
constexpr std::size_t kTableRows = 500;  // initial room; the store grows past it
constexpr std::size_t kNdMinima = 10;    // initial room; grows in the ND search
// The %n pair brackets the digits of the integer column (the minimum's number).
constexpr const char* kRowFormat = " %n%d%n %lf %lf %lf %lf %lf ";
}  // namespace

std::vector<MinimumRow> table_a = [] {
  std::vector<MinimumRow> t;
  t.reserve(kTableRows);
  return t;
}();
int lines_a = 0;
std::vector<NdMinimum> minimum(kNdMinima, NdMinimum{0.0, 0.0, 0.0, 0.0, 0.0});

void zero_all() {
  for (NdMinimum& m : minimum) m = NdMinimum{0.0, 0.0, 0.0, 0.0, 0.0};
}

bool read_tables(FILE* in, const char* name) {
  table_a.clear();
  lines_a = 0;
  tables::LineReader reader(in, name);
  while (reader.next()) {
    MinimumRow row{};
    int number_begin = 0, number_end = 0;
    // File order: number, spin, energy, aux, eps, gamma.
    int n = std::sscanf(reader.line(), kRowFormat, &number_begin, &row.number, &number_end,
                        &row.spin, &row.energy, &row.aux, &row.eps, &row.gamma);
    if (n != 6) {
      tables::report_wrong_format(reader, tables::count_mismatch(6, n));
      return false;
    }
    // A number written 31.0, or one that wraps onto 31 beyond the int range, would turn
    // an ND row into an SD row.
    const std::string problem =
        tables::integer_field_problem(reader.line(), number_begin, number_end, 1);
    if (!problem.empty()) {
      tables::report_wrong_format(reader, problem);
      return false;
    }
    table_a.push_back(row);
    lines_a = static_cast<int>(table_a.size());
  }
  return !reader.failed();
}

bool read_tables(const char* name) {
  FILE* in = tables::open_table(name);
  if (!in) return false;
  bool ok = read_tables(in, name);
  std::fclose(in);
  return ok;
}

}  // namespace emwidth
