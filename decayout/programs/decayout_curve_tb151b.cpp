// decayout_curve_tb151b: the decay-out curve of 151Tb, configuration b, at the GOE
// table's sf column(s) strictly between 0.29 and 0.31.
#include "curve.h"
#include "command_line.h"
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

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "decayout_curve_tb151b",
    "The 151Tb decay-out curve: log10 pout against log10(Gamma_down/D) at the GOE column\n"
        "with 0.29 < log10(Gamma_S/Gamma_N) < 0.31.",
    "  tb151_confb_EMwidth_zerofixed   EMwidth table\n"
        "  tb151b_action.act            action table (half-integer spins)\n"
        "  p_tb151.out                  GOE table (goe_pout's fort.13)\n",
    "  pout_GOE_plot_fig2_confd_newf.txt   two columns: G/level, log10 pout\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = decayout::run_curve(config);
  return tables::finish_standard_output(status);
}
