#include "goe_table.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table_input.h"

namespace tables {

int goe_mesh_count(double low, double high, double step) {
  const double margin = (double)1e-6f;  // 9.99999997e-7
  const double lo = (float)low, hi = (float)high, st = (float)step;
  const double v = ((hi + margin) - lo + st) / st;
  if (std::isnan(v) || v <= 0.0) return 0;
  if (v >= (double)INT_MAX) return INT_MAX;
  return (int)v;
}

namespace {

constexpr int kMaxFields = 5;  // values on one line of a row

// The numbers on one line: up to kMaxFields + 1 of them (one more shows a line too
// long), or a note of the first field that is not a number.
struct Fields {
  int count = 0;
  double v[kMaxFields + 1] = {};
  std::string bad;  // the first field that is not a number, "" when every one is
};

Fields scan_fields(const char* line) {
  Fields f;
  const char* p = line;
  while (f.count <= kMaxFields) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '\0') break;
    char* end = nullptr;
    const double value = std::strtod(p, &end);  // as "%lf" reads it
    const bool ends_field =
        end != p && (*end == '\0' || *end == ' ' || *end == '\t' || *end == '\n' || *end == '\r');
    if (!ends_field) {
      const char* stop = p;
      while (*stop && *stop != ' ' && *stop != '\t' && *stop != '\n' && *stop != '\r') ++stop;
      f.bad.assign(p, stop - p);
      break;
    }
    f.v[f.count++] = value;
    p = end;
  }
  return f;
}

// Walks the table line by line, checking each against what the layout says comes next.
class GoeTableParser {
 public:
  GoeTableParser(const GoeReader& cfg, FILE* in, double* matrix, GoeMesh* mesh, GoeRead* result)
      : cfg_(cfg), reader_(in, cfg.name), matrix_(matrix), mesh_(mesh), result_(result) {}

  bool run() {
    if (!mesh_line(&mesh_->ff_low, &mesh_->ff_high, &mesh_->ff_step, "outer")) return false;
    if (!mesh_line(&mesh_->sf_low, &mesh_->sf_high, &mesh_->sf_step, "inner")) return false;
    rows_ = goe_mesh_count(mesh_->ff_low, mesh_->ff_high, mesh_->ff_step);
    cols_ = goe_mesh_count(mesh_->sf_low, mesh_->sf_high, mesh_->sf_step);
    if (rows_ > cfg_.n_rows || cols_ > cfg_.n_cols) return too_large();
    if (rows_ == 0 || cols_ == 0)
      return wrong(std::string("the ") + (rows_ == 0 ? "outer" : "inner") + " mesh holds no point");
    for (int r = 0; r < rows_; ++r)
      if (!row(r)) return false;
    if (reader_.next())
      return wrong("more rows than the " + std::to_string(rows_) + " the mesh lines announce");
    return !reader_.failed();
  }

 private:
  // Reads the next line and its numbers; false (after the message) at the end of the
  // table, on a read error or on a field that is not a number.
  bool next_line(const std::string& expected) {
    if (!reader_.next()) {
      if (reader_.failed()) return false;
      return wrong("the table ends where " + expected + " should follow (cut short?)");
    }
    if (reader_.continued() || reader_.continues())
      return wrong("longer than " + std::to_string(kLongestLine) + " characters");
    const std::size_t len = std::strlen(reader_.line());
    if (len == 0 || reader_.line()[len - 1] != '\n')  // goe_pout ends every line
      return wrong("the line has no end: the table was cut off");
    fields_ = scan_fields(reader_.line());
    if (fields_.bad.find('*') != std::string::npos)
      return wrong("a field of asterisks '" + fields_.bad + "': a value too wide to write");
    if (!fields_.bad.empty()) return wrong("'" + fields_.bad + "' is not a number");
    return true;
  }

  bool expect_count(int wanted, const std::string& what) {
    if (fields_.count == wanted) return true;
    return wrong(what + ": expected " + std::to_string(wanted) + " numbers, found " +
                 std::to_string(fields_.count) + (fields_.count > kMaxFields ? " or more" : ""));
  }

  bool mesh_line(double* low, double* high, double* step, const char* which) {
    const std::string what = std::string("the ") + which + " mesh line";
    if (!next_line(what) || !expect_count(3, what)) return false;
    *low = fields_.v[0], *high = fields_.v[1], *step = fields_.v[2];
    return true;
  }

  bool row(int r) {
    const std::string name = "row " + std::to_string(r + 1) + " of " + std::to_string(rows_);
    if (!next_line("the header line of " + name) || !expect_count(2, "the header line of " + name))
      return false;
    if (result_->row_x) result_->row_x[r] = fields_.v[0];
    double* cell = matrix_ + static_cast<long>(r) * cfg_.n_cols;
    for (int col = 0; col < cols_; col += kMaxFields) {
      const int wanted = cols_ - col < kMaxFields ? cols_ - col : kMaxFields;
      const std::string what = "values " + std::to_string(col + 1) + " to " +
                               std::to_string(col + wanted) + " of " + name;
      if (!next_line(what) || !expect_count(wanted, what)) return false;
      for (int k = 0; k < wanted; ++k) {
        if (!is_probability(fields_.v[k]))
          return wrong("value " + std::to_string(col + k + 1) + " of " + name +
                       ": log10 <P> = " + number_text(fields_.v[k]) +
                       " is above 0: a mean decay-out probability above 1");
        cell[col + k] = fields_.v[k];
      }
    }
    result_->row_length[r] = cols_;
    result_->rows = r + 1;
    return true;
  }

  // False for a value the table may not hold: above the tolerance or +inf (NaN passes:
  // a NaN cell is counted and marked by the run).
  bool is_probability(double v) const {
    return cfg_.values != GoeValues::log10_mean_probability || !(v > kLog10ProbabilityTolerance);
  }

  static std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
  }

  bool wrong(const std::string& what) {
    std::fprintf(stderr, "Something wrong in %sexiting \n", cfg_.name);
    report_line_detail(reader_, what);
    return false;
  }

  bool too_large() {
    std::fprintf(stderr,
                 "Line %d of %s does not fit the GOE store of %d rows x %d values, exiting\n",
                 reader_.line_number(), cfg_.name, cfg_.n_rows, cfg_.n_cols);
    report_line_detail(reader_, "the mesh lines announce " + std::to_string(rows_) + " rows x " +
                                    std::to_string(cols_) + " values");
    return false;
  }

  const GoeReader& cfg_;
  LineReader reader_;
  double* matrix_;
  GoeMesh* mesh_;
  GoeRead* result_;
  Fields fields_;
  int rows_ = 0, cols_ = 0;
};

}  // namespace

bool read_goe_table(const GoeReader& cfg, FILE* in, double* matrix, GoeMesh* mesh,
                    GoeRead* result) {
  return GoeTableParser(cfg, in, matrix, mesh, result).run();
}

}  // namespace tables
