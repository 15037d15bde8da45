// width_params_tb151a: width parameters and ratios of 151Tb, configuration a.
#include "width_params.h"
#include "command_line.h"
#include "output_file.h"

namespace {

const decayout::WidthParamsConfig config = {
    // EMwidth table: 100 keV per row, no echo, slots 2 and 5 divided by 1e8; a line
    // outside the 200 x 200 store ends the program.
    {"tb151_confa_EMwidth_zerofixed", 100, decayout::kWidthExc, decayout::kWidthSpin, false,
     100000000.0, tables::OutOfRange::fail},
    // Action table on the 100-keV grid (index floor(10 E)), each cell echoed on
    // standard output, the raw values not echoed.
    {"tb151a_action.act", 10.0, decayout::kWidthExc, decayout::kWidthSpin, false, true,
     tables::OutOfRange::fail},
    {1.0, false},  // c_mass = 1; quiet tunnelling width
    "wiedenmuller_confa_zerofixed.txt",
    "ratios_confa_zerofixed.txt",
    0, 50, 2,  // rows 0.0 .. 5.0 MeV in steps of 0.2 MeV
};

}  // namespace

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "width_params_tb151a",
    "Width parameters and ratios of 151Tb, configuration a.",
    "  tb151_confa_EMwidth_zerofixed   EMwidth table\n"
        "  tb151a_action.act            action table (half-integer spins)\n",
    "  wiedenmuller_confa_zerofixed.txt   Gamma_N rho_ND, Gamma_T/(Gamma_S rho_ND), Gamma_N\n"
        "  ratios_confa_zerofixed.txt   Gamma_N/Gamma_S, Gamma_T rho_ND and log10 of both (y, x)\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = decayout::run_width_params(config);
  return tables::finish_standard_output(status);
}
