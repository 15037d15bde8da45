// 151Tb, configuration c: running averaging with one EMwidth line per minimum taken up.
#include "emwidth.h"
#include "command_line.h"
#include "output_file.h"

namespace {
constexpr emwidth::EmWidthConfig kRecord = {
    "tb151c.total",               // minima table
    "tb151_confc_EMwidth",        // EMwidth table
    "",                           // no check file
    151, 65,                      // A, Z
    9.0, 22.6,                    // den, den_SD: a = 16.7778, a_SD = 6.6814 per MeV
    -58.86, 23.597,               // off, slope: SD gamma-ray energy in keV
    3.1415927,                    // pi
    emwidth::NdSelection::all_but_sd, 0.0,  // every row not numbered 31 is an ND minimum
    std::nullopt,                 // no marker rows
    emwidth::Averaging::running,
    true,                         // one line per minimum taken up
    false,                        // widths unscaled in the per-minimum line
};
}  // namespace

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "emwidth_tb151c",
    "EM widths and level densities of 151Tb, configuration c.",
    "  tb151c.total                 minima table: number spin energy aux eps gamma\n",
    "  tb151_confc_EMwidth          EMwidth table, one line per ND minimum of a cell; the\n"
        "                               last one carries the cell's values\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = emwidth::run(kRecord);
  return tables::finish_standard_output(status);
}
