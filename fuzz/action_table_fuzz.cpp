// Fuzz target: the action table reader, on each store and excitation scale the programs
// read it with (every distinct reader of the records: the 100-keV and 1-keV grids of the
// evaluators, with and without echoes, lines outside stored or skipped, and the 151Tb
// converter's tables).
#include <tuple>
#include <vector>

#include "action_table.h"
#include "fuzz_input.h"
#include "readers_of_records.h"

namespace {

struct Store {
  tables::ActionReader cfg;
  std::vector<double> cells;  // exactly n_exc * n_spin: a write past it is caught
};

std::vector<Store>& stores() {
  static std::vector<Store> s = [] {
    std::vector<Store> v;
    for (const tables::ActionReader& r :
         fuzz::distinct_readers(&tables::ProgramReaders::action, [](const tables::ActionReader& a) {
           return std::make_tuple(a.exc_scale, a.n_exc, a.n_spin, a.echo_values, a.echo_cells,
                                  a.out_of_range);
         }))
      v.push_back({r, std::vector<double>(static_cast<size_t>(r.n_exc) * r.n_spin, 0.0)});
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
