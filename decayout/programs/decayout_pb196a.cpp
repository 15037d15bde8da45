// decayout_pb196a: decay-out probability of configuration a of 196Pb, looked up in the
// GOE table for the even spins up to the action table's last spin.
#include "decayout_run.h"
#include "command_line.h"
#include "output_file.h"

namespace {

const decayout::Config kPb196a = {
    "pb196_confa_EMwidth",                // EMwidth table
    "../pb196a_action.act",               // action table, in the parent directory
    GOE_TABLE_PATH,                       // GOE table (path set at build time)
    "pouta_11.table",                     // decay-out table
    "pout_GOE_confa_allinfo_newcalc_11",  // detail list
    decayout::Grid::kev100,               // 200 x 200 cells of 100 keV
    decayout::Evaluation::goe_lookup,
    true,  // echo the input lines and dump the matrix
    0,     // spins 0, 2, 4, ...
    0,     // row label = spin
    0,     // first filler label = action_spin_max
    1.0,   // c_mass
};

}  // namespace

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "decayout_pb196a",
    "Decay-out probability pout of 196Pb, configuration a (even spins), looked up in the GOE\n"
        "table at x = log10(Gamma_T rho_ND), y = log10(Gamma_S/Gamma_N).",
    "  pb196_confa_EMwidth          EMwidth table\n"
        "  ../pb196a_action.act         action table: E (MeV) spin S, in the parent directory\n"
        "  " GOE_TABLE_PATH "\n"
        "                               GOE table (goe_pout's fort.13; path set at build time)\n",
    "  pouta_11.table               pout per even spin and excitation energy\n"
        "  pout_GOE_confa_allinfo_newcalc_11   x, y, pout and mesh cell of every cell\n",
};

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  if (const int answered = common::answer_command_line(argc, argv, kHelp); answered >= 0)
    return answered;
  const int status = decayout::run_decayout(kPb196a);
  return tables::finish_standard_output(status);
}
