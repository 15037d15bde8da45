// 196Pb, configuration a: all ND minima, final averaging, with the check file.
#include "emwidth.h"
#include "command_line.h"
#include "output_file.h"

namespace {
constexpr emwidth::EmWidthConfig kRecord = {
    "pb196a.total",               // minima table
    "pb196_confa_EMwidth_check",  // EMwidth table
    "check_minima_confa",         // check file of every intermediate value
    196, 82,                      // A, Z
    8.0, 13.0,                    // den, den_SD: a = 24.5, a_SD = 15.0769 per MeV
    -16.03947, 19.51974,          // off, slope: SD gamma-ray energy in keV
    3.1415927,                    // pi
    emwidth::NdSelection::all_but_sd, 0.0,  // every row not numbered 31 is an ND minimum
    std::nullopt,                 // no marker rows
    emwidth::Averaging::final_sum,
    false,                        // one line per cell
    true,                         // widths times 1e8 in the per-minimum line
};
}  // namespace

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "emwidth_pb196a",
    "EM widths and level densities of 196Pb, configuration a (all ND minima), per SD spin\n"
        "and excitation energy 0 .. 5000 keV in steps of 200 keV.",
    "  pb196a.total                 minima table: number spin energy aux eps gamma\n",
    "  pb196_confa_EMwidth_check    EMwidth table: spin, exc (keV), E2_ND, E1_ND, sum, E2_SD\n"
        "                               (widths x 1e8, MeV), rho_ND, rho_SD (1/MeV)\n"
        "  check_minima_confa           every intermediate quantity, for reading\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = emwidth::run(kRecord);
  return tables::finish_standard_output(status);
}
