// The minima table store, its reader, and the store of ND minima of the current spin.
#include <cstdio>

#include "emwidth.h"
#include "table_input.h"

namespace emwidth {

namespace {
constexpr std::size_t kTableRows = 500;  // initial room; the store grows past it
constexpr std::size_t kNdMinima = 10;    // initial room; grows in the ND search
constexpr const char* kRowFormat = "%d %lf %lf %lf %lf %lf ";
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
  tables::LineReader reader(in);
  while (reader.next()) {
    MinimumRow row{};
    // File order: number, spin, energy, aux, eps, gamma.
    int n = std::sscanf(reader.line(), kRowFormat, &row.number, &row.spin, &row.energy,
                        &row.aux, &row.eps, &row.gamma);
    if (n != 6) {
      tables::report_wrong_format(name);
      return false;
    }
    table_a.push_back(row);
    lines_a = static_cast<int>(table_a.size());
  }
  return true;
}

bool read_tables(const char* name) {
  FILE* in = tables::open_table(name);
  if (!in) return false;
  bool ok = read_tables(in, name);
  std::fclose(in);
  return ok;
}

}  // namespace emwidth
