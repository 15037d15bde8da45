// The minima table store, its reader, and the store of ND minima of the current spin.
#include <cstdio>
#include <string>

#include "emwidth.h"
#include "table_input.h"

namespace emwidth {

namespace {
constexpr std::size_t kTableRows = 500;  // initial room; the store grows past it
constexpr std::size_t kNdMinima = 10;    // initial room; grows in the ND search
// Each %n pair brackets the token of one column: the integer column (the minimum's
// number), then spin, energy, aux, eps and gamma.
constexpr const char* kRowFormat = " %n%d%n %n%lf%n %n%lf%n %n%lf%n %n%lf%n %n%lf%n ";

// The number is an integer: one written 31.0, or one that wraps onto 31 beyond the int
// range, would turn an ND row into an SD row. The spin and the energy must be finite: a
// nan there (a failed minimum search writes one) would drop the minimum silently from its
// spin. Every column must be a whole number token.
constexpr tables::Field kColumns[6] = {tables::Field::integer, tables::Field::finite,
                                       tables::Field::finite,  tables::Field::number,
                                       tables::Field::number,  tables::Field::number};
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
    int begin[6] = {}, end[6] = {};
    double value[6] = {};  // value[0] unused: the number is an integer
    int number = 0;
    int n = std::sscanf(reader.line(), kRowFormat, &begin[0], &number, &end[0], &begin[1],
                        &value[1], &end[1], &begin[2], &value[2], &end[2], &begin[3], &value[3],
                        &end[3], &begin[4], &value[4], &end[4], &begin[5], &value[5], &end[5]);
    const std::string problem =
        tables::scanned_line_problem({reader.line(), kColumns, begin, end, value, 6, n});
    if (!problem.empty()) {
      tables::report_wrong_format(reader, problem);
      return false;
    }
    // File order: number, spin, energy, aux, eps, gamma.
    MinimumRow row{};
    row.number = number;
    row.spin = value[1];
    row.energy = value[2];
    row.aux = value[3];
    row.eps = value[4];
    row.gamma = value[5];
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
