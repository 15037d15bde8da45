// decayout_pb196d: decay-out probability of configuration d of 196Pb from the closed
// formula in the tunnelling width, with the mass factor doubled; no GOE table.
#include "decayout_run.h"
#include "command_line.h"
#include "output_file.h"

namespace {

const decayout::Config kPb196d = {
    "pb196_confd_EMwidth",   // EMwidth table
    "pb196d_action.act",     // action table
    nullptr,                 // no GOE table
    "pb196d_cr1_cm2.dat",    // result table
    nullptr,                 // no detail list (the listing goes to standard output)
    decayout::Grid::kev1,    // 5500 x 65 cells of 1 keV
    decayout::Evaluation::closed_formula,
    false,  // no echo
    1,      // spins 1, 3, 5, ...
    1,      // row label = spin - 1
    1,      // first filler label = action_spin_max + 1
    2.0,    // c_mass
};

}  // namespace

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "decayout_pb196d",
    "Decay-out probability of 196Pb, configuration d, from the closed formula\n"
        "min(1, sqrt(pi/2 Gamma_T rho_ND Gamma_N/Gamma_S)) on the 1-keV grid.",
    "  pb196_confd_EMwidth          EMwidth table\n"
        "  pb196d_action.act            action table: E (MeV) spin S\n",
    "  pb196d_cr1_cm2.dat           pout per odd spin (row label spin - 1) and energy\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = decayout::run_decayout(kPb196d);
  return tables::finish_standard_output(status);
}
