// Fuzz target: the action table reader, on each store and excitation scale the programs
// read it with.
//   scale 10, 200 x 200, with both echoes (decayout_pb196a, _pb196b);
//   scale 10, 200 x 200, cell echo only (width_params_tb151a);
//   scale 1000, 5500 x 65 (decayout_pb196d);
//   scale 1000, 1000 x 1000, lines outside skipped (decayout_curve_tb151b);
//   scale 10, 1000 x 1000 (spin_shift_tb151).
#include <vector>

#include "action_table.h"
#include "fuzz_input.h"

namespace {

struct Store {
  tables::ActionReader cfg;
  std::vector<double> cells;  // exactly n_exc * n_spin: a write past it is caught
};

std::vector<Store>& stores() {
  static std::vector<Store> s = [] {
    using tables::OutOfRange;
    std::vector<Store> v = {
        {{"../pb196a_action.act", 10.0, 200, 200, true, true, OutOfRange::fail}, {}},
        {{"tb151a_action.act", 10.0, 200, 200, false, true, OutOfRange::fail}, {}},
        {{"pb196d_action.act", 1000.0, 5500, 65, false, false, OutOfRange::fail}, {}},
        {{"tb151b_action.act", 1000.0, 1000, 1000, false, false, OutOfRange::skip}, {}},
        {{"tb151c_action.act", 10.0, 1000, 1000, false, false, OutOfRange::fail}, {}},
    };
    for (Store& st : v) st.cells.assign(static_cast<size_t>(st.cfg.n_exc) * st.cfg.n_spin, 0.0);
    return v;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  stores();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (Store& st : stores()) {
    fuzz::InputStream in(data, size);
    tables::ActionRead read;
    tables::read_action_table(st.cfg, in.file(), st.cells.data(), &read);
    FUZZ_CHECK(read.lines >= 0);
    // The spin index of the last stored line becomes action_spin_max, which the
    // evaluators use as a loop bound into their stores.
    FUZZ_CHECK(read.last_spin >= 0 && read.last_spin < st.cfg.n_spin);
  }
  return 0;
}
