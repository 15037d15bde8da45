#include "decayout_lookup.h"

#include <cmath>
#include <cstdio>

#include "decayout_rows.h"
#include "decayout_tables.h"
#include "finite_size_limit.h"
#include "output_file.h"
#include "tunnelling.h"

namespace decayout {

namespace {

// floor(q) inside 0 .. n - 1, else the nearest end (a NaN quotient, from a zero mesh step,
// goes to 0). The comparison is made in double, so no out-of-range conversion to int occurs.
// `side`: -1 below, +1 above, 0 inside; `fraction`: q - floor(q) inside, else 0.
int clamp_floor(double q, int n, bool* clamped, int* side, double* fraction) {
  double f = std::floor(q);
  if (f >= 0.0 && f <= n - 1) {
    *fraction = q - f;
    return static_cast<int>(f);
  }
  *clamped = true;
  *side = f > n - 1 ? 1 : -1;
  return f > n - 1 ? n - 1 : 0;
}

}  // namespace

MeshCell locate(double x, double y, const tables::GoeMesh& m, int rows, const int* row_length) {
  MeshCell cell{0, 0, false};
  cell.row =
      clamp_floor((x - m.ff_low) / m.ff_step, rows, &cell.clamped, &cell.clamped_x, &cell.fx);
  cell.col = clamp_floor((y - m.sf_low) / m.sf_step, row_length[cell.row], &cell.clamped,
                         &cell.clamped_y, &cell.fy);
  return cell;
}

double interpolate_log10(const GoeView& t, const MeshCell& cell) {
  const int r = cell.row, c = cell.col;
  // A neighbour the table lacks takes weight 0 in its direction.
  const bool next_row = r + 1 < t.rows && c < t.row_length[r + 1];
  const bool next_col = c + 1 < t.row_length[r] && (!next_row || c + 1 < t.row_length[r + 1]);
  const double fx = next_row ? cell.fx : 0.0, fy = next_col ? cell.fy : 0.0;
  const struct {
    int dr, dc;
    double weight;
  } corners[4] = {
      {0, 0, (1 - fx) * (1 - fy)}, {1, 0, fx * (1 - fy)}, {0, 1, (1 - fx) * fy}, {1, 1, fx * fy}};
  double v = 0;
  for (const auto& p : corners)
    if (p.weight != 0) v += p.weight * t.values[(r + p.dr) * t.stride + c + p.dc];
  return v;
}

void set_lookup_trust(const GoeView& table, const MeshCell& cell, double x, double y,
                      const std::optional<GoeSample>& sample, CellRow* row) {
  row->clamped_x = cell.clamped_x;
  row->clamped_y = cell.clamped_y;
  row->pout_interp = std::pow(10.0, interpolate_log10(table, cell));
  row->lookup_error = std::fabs(*row->pout_interp - row->pout.value_or(std::nan("")));
  if (!sample) return;
  const tables::PointOrder order = sample->order_of_row(cell.row);
  row->limit_row = order.takes_limit;
  // A point that takes the large-spreading-width limit holds the large-nn value: no
  // finite order biases it. Its x_limit is that of the largest order, past every mesh
  // (as the cell file has always given it), so none of its cells counts as beyond.
  const int nn = order.takes_limit ? tables::kLargeSpreadingWidthOrder : order.nn;
  row->x_limit = tables::finite_size_x_limit(nn, sample->nstep, y);
  row->finite_size = x > *row->x_limit;
}

namespace {

// The GOE table of the stores (decayout_tables.h).
GoeView table_view() { return {&matrix[0][0], kGoeCols, &mesh, goe_rows, goe_row_length}; }

}  // namespace

int run_goe_evaluator(const Config& cfg, bool errors, CellReport* report) {
  if (!report->load_orders(cfg.goe_table, goe_rows, goe_row_x)) return 1;
  report->report_trust();
  GridShape g = grid_shape(cfg.grid);
  Tunnelling tunnel{cfg.c_mass, true};

  // Both files are written beside their names and take them only at the end of a
  // successful run; a failed run leaves the earlier ones as they were.
  tables::OutputFile table, list;
  if (!table.create(cfg.decayout_table) || !list.create(cfg.detail_list) || !report->create())
    return 1;
  FILE* outp = table.stream();
  FILE* detail = list.stream();

  int detail_lines = 0;  // cells placed on the GOE mesh
  // Excitation index i = 0, 2, ..., 50 (0 to 5 MeV in steps of 0.2 MeV on the 100-keV grid).
  const int exc_step = 200 / g.kev_per_index;
  for (int spin = cfg.first_spin; spin <= action_spin_max; spin += 2) {
    std::fprintf(outp, " %d ", spin - cfg.label_offset);
    for (int k = 0; k < kExcPoints; ++k) {
      int i = k * exc_step;
      const double* cell = trans_at(g, i, spin);
      double action = action_at(g, i, spin);
      std::fprintf(stderr, "exc %d spin %d \n", i, spin);
      std::fprintf(stderr, "SD %f  action %f \n", cell[kRhoSd], action);
      double gamma_t;
      // A cell without SD level density ends the run: neither file replaces an earlier one.
      if (!calc_gamma(tunnel, cell[kRhoSd], action, &gamma_t)) return 1;
      CellRow row = table_cell_row(g, spin, i);
      row.gamma_t = gamma_t;
      double v = 0.0;
      if (cell[kGammaS] == 0) {
        std::printf("evaluation not possible\n");
      } else {
        double x = std::log10(gamma_t * cell[kRhoNd] * c_rho);
        double y = std::log10(cell[kGammaS] / cell[kGammaN]);
        row.x = x;
        row.y = y;
        if (std::isnan(x) || std::isnan(y)) {
          // ND quantities not a number (a spin without ND minima): no mesh cell exists.
          report->warn(printf_text(
              "spin %d exc %d: x %f y %f not a number, no decay-out probability", spin, i, x, y));
          std::fprintf(outp, " %f  ", std::nan(""));
          row.pout = std::nan("");
          report->add(row, action, !action_is_set(g, i, spin));
          continue;
        }
        MeshCell c = locate(x, y, mesh, goe_rows, goe_row_length);
        if (c.clamped)
          report->warn(
              printf_text("spin %d exc %d: x %f y %f outside the part of %s read, "
                          "taking its cell %d %d",
                          spin, i, x, y, cfg.goe_table, c.row, c.col));
        v = matrix[c.row][c.col];
        std::fprintf(detail, "%d   %d  %f   %f   %f   %d   %d\n", spin, i, x, y, std::pow(10.0, v),
                     c.row, c.col);
        ++detail_lines;
        row.cell_row = c.row;
        row.cell_col = c.col;
        row.clamped = c.clamped;
        // pout = 10^v is <P>: its standard error is the table's (cell_report.h).
        if (errors) row.pout_stderr = pout_error[c.row][c.col];
        row.pout = std::pow(10.0, v);
        set_lookup_trust(table_view(), c, x, y, report->sample(), &row);
      }
      // Gamma_S = 0: no lookup, the table holds 10^0 = 1.
      row.pout = std::pow(10.0, v);
      report->add(row, action, !action_is_set(g, i, spin));
      std::fprintf(outp, " %f  ", std::pow(10.0, v));
    }
    std::fprintf(outp, "\n");
  }
  write_filler_rows(outp, action_spin_max + cfg.filler_offset);
  if (!tables::commit_all({&table, &list, report->file()})) return 1;
  if (detail_lines == 0)
    report->warn(
        printf_text("%s holds no line: no cell was placed on the GOE table %s, so %s "
                    "holds no value read from it; check the input tables",
                    cfg.detail_list, cfg.goe_table, cfg.decayout_table));
  return 0;
}

}  // namespace decayout
