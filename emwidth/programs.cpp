// The records of the EM-width programs. They differ in their files, the nucleus (A, Z),
// the level-density divisors, the SD gamma-ray line, which rows count as ND minima, the
// averaging and the diagnostics; see EmWidthConfig for each field.
#include "programs.h"

namespace emwidth {

const EmWidthConfig kEmwidthPb196a = {
    {"emwidth_pb196a",
     "EM widths and level densities of 196Pb, configuration a (all ND minima), per SD spin\n"
     "and excitation energy 0 .. 5000 keV in steps of 200 keV.",
     "  pb196a.total                 minima table: number spin energy aux eps gamma\n",
     "  pb196_confa_EMwidth_check    EMwidth table: spin, exc (keV), E2_ND, E1_ND, sum, E2_SD\n"
     "                               (widths x 1e8, MeV), rho_ND, rho_SD (1/MeV)\n"
     "  check_minima_confa           every intermediate quantity, for reading\n",
     nullptr},
    "pb196a.total",               // minima table
    "pb196_confa_EMwidth_check",  // EMwidth table
    "check_minima_confa",         // check file of every intermediate value
    196,
    82,  // A, Z
    8.0,
    13.0,  // den, den_SD: a = 24.5, a_SD = 15.0769 per MeV
    -16.03947,
    19.51974,  // off, slope: SD gamma-ray energy in keV
    NdSelection::all_but_sd,
    0.0,           // every row not numbered 31 is an ND minimum
    std::nullopt,  // no marker rows
    Averaging::final_sum,
    false,  // one line per cell
    true,   // widths times 1e8 in the per-minimum line
};

const EmWidthConfig kEmwidthPb196dSd24 = {
    {"emwidth_pb196d_sd24",
     "EM widths and level densities of 196Pb, configuration d, with the ND minima numbered 24\n"
     "only.",
     "  pb196d_min24.total           minima table: number spin energy aux eps gamma\n",
     "  pb196_confd_min24_EMwidth    EMwidth table (as emwidth_pb196a writes it)\n", nullptr},
    "pb196d_min24.total",         // minima table
    "pb196_confd_min24_EMwidth",  // EMwidth table
    "",                           // no check file
    196,
    82,  // A, Z
    8.0,
    13.0,  // den, den_SD: a = 24.5, a_SD = 15.0769 per MeV
    -16.03947,
    19.51974,  // off, slope: SD gamma-ray energy in keV
    NdSelection::only_SD,
    24.0,  // only rows numbered 24 are ND minima
    29,    // rows numbered 29 print "ok \n" in the ND search
    Averaging::running,
    false,  // one line per cell
    false,  // widths unscaled in the per-minimum line
};

const EmWidthConfig kEmwidthPb196dDen10 = {
    {"emwidth_pb196d_den10",
     "EM widths and level densities of 196Pb, configuration d, ND level-density parameter\n"
     "A/10.15.",
     "  ../pb196d.total              minima table, in the parent directory\n",
     "  pb196_confd_newa_EMwidth     EMwidth table (as emwidth_pb196a writes it)\n", nullptr},
    "../pb196d.total",           // minima table, in the parent directory
    "pb196_confd_newa_EMwidth",  // EMwidth table
    "",                          // no check file
    196,
    82,  // A, Z
    10.15,
    13.0,  // den, den_SD: a = 19.3103, a_SD = 15.0769 per MeV
    -16.03947,
    19.51974,  // off, slope: SD gamma-ray energy in keV
    NdSelection::all_but_sd,
    0.0,           // every row not numbered 31 is an ND minimum
    std::nullopt,  // no marker rows
    Averaging::running,
    false,  // one line per cell
    false,  // widths unscaled in the per-minimum line
};

const EmWidthConfig kEmwidthTb151c = {
    {"emwidth_tb151c", "EM widths and level densities of 151Tb, configuration c.",
     "  tb151c.total                 minima table: number spin energy aux eps gamma\n",
     "  tb151_confc_EMwidth          EMwidth table, one line per ND minimum of a cell; the\n"
     "                               last one carries the cell's values\n",
     nullptr},
    "tb151c.total",         // minima table
    "tb151_confc_EMwidth",  // EMwidth table
    "",                     // no check file
    151,
    65,  // A, Z
    9.0,
    22.6,  // den, den_SD: a = 16.7778, a_SD = 6.6814 per MeV
    -58.86,
    23.597,  // off, slope: SD gamma-ray energy in keV
    NdSelection::all_but_sd,
    0.0,           // every row not numbered 31 is an ND minimum
    std::nullopt,  // no marker rows
    Averaging::running,
    true,   // one line per minimum taken up
    false,  // widths unscaled in the per-minimum line
};

const std::array<const EmWidthConfig*, 4>& all_programs() {
  static const std::array<const EmWidthConfig*, 4> list = {&kEmwidthPb196a, &kEmwidthPb196dSd24,
                                                           &kEmwidthPb196dDen10, &kEmwidthTb151c};
  return list;
}

const EmWidthConfig* find_program(std::string_view name) {
  const auto* found = common::find_record(
      all_programs(), name, [](const EmWidthConfig* r) -> const auto& { return r->help; });
  return found ? *found : nullptr;
}

}  // namespace emwidth
