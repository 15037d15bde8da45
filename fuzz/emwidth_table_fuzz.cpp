// Fuzz target: the EMwidth table reader, on each store the programs read it into.
//   200 x 200 cells, 100-keV index, with the per-line echo (decayout_pb196a, _pb196b);
//   5500 x 65 cells, 1-keV index (decayout_pb196d);
//   1000 x 1000 cells, lines outside skipped (decayout_curve_tb151b);
//   200 x 200 cells with the widths divided by 1e8 (width_params_tb151a).
#include <vector>

#include "emwidth_table.h"
#include "fuzz_input.h"

namespace {

struct Store {
  tables::EmwidthReader cfg;
  std::vector<double> cells;  // exactly n_exc * n_spin * kSlots: a write past it is caught
};

std::vector<Store>& stores() {
  static std::vector<Store> s = [] {
    using tables::OutOfRange;
    std::vector<Store> v = {
        {{"pb196_confa_EMwidth", 100, 200, 200, true, 1.0, OutOfRange::fail}, {}},
        {{"pb196_confd_EMwidth", 1, 5500, 65, false, 1.0, OutOfRange::fail}, {}},
        {{"tb151_confb_EMwidth_zerofixed", 100, 1000, 1000, false, 1.0, OutOfRange::skip}, {}},
        {{"tb151_confa_EMwidth_zerofixed", 100, 200, 200, false, 100000000.0, OutOfRange::fail},
         {}},
    };
    for (Store& st : v)
      st.cells.assign(static_cast<size_t>(st.cfg.n_exc) * st.cfg.n_spin * tables::kSlots, 0.0);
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
    tables::EmwidthRead read;
    tables::read_emwidth_table(st.cfg, in.file(), st.cells.data(), &read);
    FUZZ_CHECK(read.lines >= 0);
    FUZZ_CHECK(read.last_spin >= 0 && read.last_spin < st.cfg.n_spin);
    FUZZ_CHECK(read.max_spin >= 0 && read.max_spin < st.cfg.n_spin);
    FUZZ_CHECK(read.last_spin <= read.max_spin);
  }
  return 0;
}
