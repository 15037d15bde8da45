#include "curve.h"

#include <cmath>
#include <cstdio>

#include "decayout_lookup.h"
#include "output_file.h"
#include "table_input.h"

namespace decayout {

namespace {

// Global stores of static storage duration, zero at program start.
double trans[kCurveExc][kCurveSpin][tables::kSlots];  // 48 MB
double action_a[kCurveExc][kCurveSpin];
double matrix[kCurveRows][kCurveCols];
int row_length[kCurveRows];
double row_x[kCurveRows];  // x of each complete row of the GOE table (its header line)
int goe_rows;              // complete rows of the GOE table
tables::GoeMesh mesh;
double pout_error[kCurveRows][kCurveCols];  // standard error of <P> per cell (--pout-error)

bool shapes_fit(const CurveConfig& cfg) {
  return cfg.emwidth.n_exc <= kCurveExc && cfg.emwidth.n_spin <= kCurveSpin &&
         cfg.action.n_exc <= kCurveExc && cfg.action.n_spin <= kCurveSpin &&
         cfg.goe.n_rows <= kCurveRows && cfg.goe.n_cols == kCurveCols;
}

// Opens and reads one table with `read`; false after any message.
template <typename Read>
bool load(const char* name, Read read) {
  FILE* in = tables::open_table(name);
  if (!in) return false;
  bool ok = read(in);
  std::fclose(in);
  return ok;
}

bool read_tables(const CurveConfig& cfg) {
  tables::EmwidthRead em;
  if (!load(cfg.emwidth.name, [&](FILE* in) {
        return tables::read_emwidth_table(cfg.emwidth, in, &trans[0][0][0], &em);
      }))
    return false;
  tables::ActionRead act;
  if (!load(cfg.action.name, [&](FILE* in) {
        return tables::read_action_table(cfg.action, in, &action_a[0][0], &act);
      }))
    return false;
  tables::GoeRead goe;
  goe.row_length = row_length;
  goe.row_x = row_x;
  const bool ok = load(cfg.goe.name, [&](FILE* in) {
    return tables::read_goe_table(cfg.goe, in, &matrix[0][0], &mesh, &goe);
  });
  goe_rows = goe.rows;
  return ok;
}

// One block: ff = i * ff_step + ff_low for every row i, with the entry of column j as
// stored (log10 of the mean decay-out probability; no conversion). The rows of the block
// that the table holds go to `report` as cells at sf.
void write_block(FILE* outp, int j, double sf, bool errors, CellReport* report) {
  std::fprintf(stderr, "mmmmm\n");
  for (int i = 0; i < kCurveRows; ++i) {
    double ff = i * mesh.ff_step + mesh.ff_low;
    std::printf("i %d ff %f \n", i, ff);
    std::fprintf(outp, "%f  %f \n", ff, matrix[i][j]);
    std::printf("%f  %f \n", ff, matrix[i][j]);
    if (i < goe_rows && j < row_length[i]) {
      CellRow row;
      row.x = ff;
      row.y = sf;
      row.cell_row = i;
      row.cell_col = j;
      row.clamped = false;  // the mesh point itself, never an outside point
      row.pout = std::pow(10.0, matrix[i][j]);
      // pout = 10^entry is <P>: its standard error is the table's (cell_report.h).
      if (errors) row.pout_stderr = pout_error[i][j];
      // The mesh point itself: inside, and the interpolation gives its own value.
      const GoeView table{&matrix[0][0], kCurveCols, &mesh, goe_rows, row_length};
      set_lookup_trust(table, MeshCell{i, j, false}, ff, sf, report->sample(), &row);
      report->add(row, std::nullopt, false);  // no action is read
    }
  }
}

}  // namespace

int run_curve(const CurveConfig& cfg, const RunRequest& request, Summary* summary) {
  if (!shapes_fit(cfg)) {
    std::fprintf(stderr, "Table shapes of the configuration exceed the stores, exiting\n");
    return 1;
  }
  if (!read_tables(cfg)) return 1;
  const bool errors = request.pout_error != nullptr;
  const PoutErrorTable error_table{cfg.goe.name,
                                   {request.pout_error, cfg.goe.n_rows, cfg.goe.n_cols}};
  if (errors && !read_pout_error_table(error_table, mesh, goe_rows, row_length, &pout_error[0][0]))
    return 1;
  if (request.check) return CellReport(request).load_orders(cfg.goe.name, goe_rows, row_x) ? 0 : 1;

  std::printf("ff %f  step %f  sf %f step %f\n", mesh.ff_low, mesh.ff_step, mesh.sf_low,
              mesh.sf_step);
  // Written beside its name; it takes the name only when the whole curve is on the disk.
  tables::OutputFile curve;
  CellReport report(request);
  if (!report.load_orders(cfg.goe.name, goe_rows, row_x)) return 1;
  report.report_trust();
  if (!curve.create(cfg.curve_file) || !report.create()) return 1;
  FILE* outp = curve.stream();
  std::fprintf(outp, "G/level  Pout\n");
  int blocks = 0;
  // Every column of the store is scanned, whatever the table filled.
  for (int j = 0; j < kCurveCols; ++j) {
    double sf = j * mesh.sf_step + mesh.sf_low;
    std::printf("j= %d sf= %f \n", j, sf);
    if (cfg.sf_min < sf && sf < cfg.sf_max) {
      write_block(outp, j, sf, errors, &report);
      ++blocks;
    }
  }
  if (!tables::commit_all({&curve, report.file()})) return 1;
  if (blocks == 0)
    report.warn(
        printf_text("%s holds its header only: no column of %s has %g < sf < %g; check "
                    "the GOE table's sf mesh",
                    cfg.curve_file, cfg.goe.name, cfg.sf_min, cfg.sf_max));
  *summary = report.summary();
  return 0;
}

}  // namespace decayout
