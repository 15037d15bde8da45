// decayout_curve_tb151b: the decay-out curve of 151Tb, configuration b, at the GOE
// table's sf column(s) strictly between 0.29 and 0.31.
#include "curve.h"
#include "output_file.h"

namespace {

const decayout::CurveConfig config = {
    // EMwidth table: 100 keV per excitation index, no echo, widths kept as x1e8; lines
    // outside the store are left out (nothing reads the store).
    {"tb151_confb_EMwidth_zerofixed", 100, decayout::kCurveExc, decayout::kCurveSpin, false, 1.0,
     tables::OutOfRange::skip},
    // Action table on the 1-keV grid (index floor(1000 E)); 1.0 MeV and above is left out.
    {"tb151b_action.act", 1000.0, decayout::kCurveExc, decayout::kCurveSpin, false, false,
     tables::OutOfRange::skip},
    // GOE table of 151Tb: up to 1000 rows of up to 1000 values.
    {"p_tb151.out", decayout::kCurveRows, decayout::kCurveCols},
    "pout_GOE_plot_fig2_confd_newf.txt",
    0.29,  // sf window, both bounds excluded
    0.31,
};

}  // namespace

int main() {
  if (!tables::guard_standard_descriptors()) return 1;
  const int status = decayout::run_curve(config);
  return tables::finish_standard_output(status);
}
