// 196Pb, configuration d with the ND level-density divisor 10.15; reads its minima table
// from the parent directory.
#include "emwidth.h"
#include "command_line.h"
#include "output_file.h"

namespace {
constexpr emwidth::EmWidthConfig kRecord = {
    "../pb196d.total",            // minima table
    "pb196_confd_newa_EMwidth",   // EMwidth table
    "",                           // no check file
    196, 82,                      // A, Z
    10.15, 13.0,                  // den, den_SD: a = 19.3103, a_SD = 15.0769 per MeV
    -16.03947, 19.51974,          // off, slope: SD gamma-ray energy in keV
    3.1415927,                    // pi
    emwidth::NdSelection::all_but_sd, 0.0,  // every row not numbered 31 is an ND minimum
    std::nullopt,                 // no marker rows
    emwidth::Averaging::running,
    false,                        // one line per cell
    false,                        // widths unscaled in the per-minimum line
};
}  // namespace

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "emwidth_pb196d_den10",
    "EM widths and level densities of 196Pb, configuration d, ND level-density parameter\n"
        "A/10.15.",
    "  ../pb196d.total              minima table, in the parent directory\n",
    "  pb196_confd_newa_EMwidth     EMwidth table (as emwidth_pb196a writes it)\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = emwidth::run(kRecord);
  return tables::finish_standard_output(status);
}
