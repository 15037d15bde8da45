// decayout_pb196b: decay-out probability of configuration b of 196Pb, looked up in the
// GOE table for the odd spins up to the action table's last spin.
#include "decayout_run.h"
#include "output_file.h"

namespace {

const decayout::Config kPb196b = {
    "pb196_confb_EMwidth",                // EMwidth table
    "../pb196b_action.act",               // action table, in the parent directory
    GOE_TABLE_PATH,                       // GOE table (path set at build time)
    "poutb_11.table",                     // decay-out table
    "pout_GOE_confb_allinfo_newcalc_11",  // detail list
    decayout::Grid::kev100,               // 200 x 200 cells of 100 keV
    decayout::Evaluation::goe_lookup,
    true,  // echo the input lines and dump the matrix
    1,     // spins 1, 3, 5, ...
    1,     // row label = spin - 1
    1,     // first filler label = action_spin_max + 1
    1.0,   // c_mass
};

}  // namespace

int main() {
  if (!tables::guard_standard_descriptors()) return 1;
  const int status = decayout::run_decayout(kPb196b);
  return tables::finish_standard_output(status);
}
