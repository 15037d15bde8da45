// width_params_tb151a: width parameters and ratios of 151Tb, configuration a.
#include "width_params.h"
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

int main() {
  if (!tables::guard_standard_descriptors()) return 1;
  const int status = decayout::run_width_params(config);
  return tables::finish_standard_output(status);
}
