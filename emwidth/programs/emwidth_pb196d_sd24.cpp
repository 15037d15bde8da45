// 196Pb, configuration d: only the ND minima numbered 24, running averaging.
#include "emwidth.h"
#include "command_line.h"
#include "output_file.h"

namespace {
constexpr emwidth::EmWidthConfig kRecord = {
    "pb196d_min24.total",         // minima table
    "pb196_confd_min24_EMwidth",  // EMwidth table
    "",                           // no check file
    196, 82,                      // A, Z
    8.0, 13.0,                    // den, den_SD: a = 24.5, a_SD = 15.0769 per MeV
    -16.03947, 19.51974,          // off, slope: SD gamma-ray energy in keV
    3.1415927,                    // pi
    emwidth::NdSelection::only_SD, 24.0,  // only rows numbered 24 are ND minima
    29,                           // rows numbered 29 print "ok \n" in the ND search
    emwidth::Averaging::running,
    false,                        // one line per cell
    false,                        // widths unscaled in the per-minimum line
};
}  // namespace

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "emwidth_pb196d_sd24",
    "EM widths and level densities of 196Pb, configuration d, with the ND minima numbered 24\n"
        "only.",
    "  pb196d_min24.total           minima table: number spin energy aux eps gamma\n",
    "  pb196_confd_min24_EMwidth    EMwidth table (as emwidth_pb196a writes it)\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = emwidth::run(kRecord);
  return tables::finish_standard_output(status);
}
