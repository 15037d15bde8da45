#include "goe_table.h"

#include "table_input.h"

namespace tables {

static void report_too_large(const GoeReader& cfg, int line_no) {
  std::fprintf(stderr, "Line %d of %s does not fit the GOE store of %d rows x %d values, exiting\n",
               line_no, cfg.name, cfg.n_rows, cfg.n_cols);
}

bool read_goe_table(const GoeReader& cfg, FILE* in, double* matrix, GoeMesh* mesh,
                    GoeRead* result) {
  LineReader reader(in);
  bool next_is_ff = true;
  int row = 0, col = 0;
  while (reader.next()) {
    double v[5];
    int n = std::sscanf(reader.line(), "%lf  %lf  %lf  %lf  %lf", &v[0], &v[1], &v[2], &v[3],
                        &v[4]);
    if (n == 3) {
      if (next_is_ff) {
        mesh->ff_low = v[0], mesh->ff_high = v[1], mesh->ff_step = v[2];
      } else {
        mesh->sf_low = v[0], mesh->sf_high = v[1], mesh->sf_step = v[2];
        col = 0;
      }
      next_is_ff = !next_is_ff;
    } else if (n == 2) {
      // header line of an ff point: x and 10^x, not needed
    } else if (n == 5 || n == 1) {
      if (row >= cfg.n_rows || col + n > cfg.n_cols) {
        report_too_large(cfg, reader.line_number());
        return false;
      }
      double* cell = matrix + static_cast<long>(row) * cfg.n_cols + col;
      for (int k = 0; k < n; ++k) cell[k] = v[k];
      col += n;
      if (n == 1) {
        result->row_length[row] = col;
        result->rows = ++row;
        col = 0;
      }
    } else {
      std::fprintf(stderr, "Something wrong in %sexiting \n", cfg.name);
      return false;
    }
  }
  return true;
}

}  // namespace tables
