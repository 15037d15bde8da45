// Fuzz target: the EMwidth table reader, on each store the programs read it into (every
// distinct reader of the records: the 100-keV and 1-keV grids, with the per-line echo,
// lines outside skipped, the widths divided by 1e8).
#include <tuple>
#include <vector>

#include "emwidth_table.h"
#include "fuzz_input.h"
#include "readers_of_records.h"

namespace {

struct Store {
  tables::EmwidthReader cfg;
  std::vector<double> cells;  // exactly n_exc * n_spin * kSlots: a write past it is caught
};

std::vector<Store>& stores() {
  static std::vector<Store> s = [] {
    std::vector<Store> v;
    for (const tables::EmwidthReader& r : fuzz::distinct_readers(
             &tables::ProgramReaders::emwidth, [](const tables::EmwidthReader& m) {
               return std::make_tuple(m.exc_divisor, m.n_exc, m.n_spin, m.echo, m.width_divisor,
                                      m.out_of_range);
             }))
      v.push_back(
          {r, std::vector<double>(static_cast<size_t>(r.n_exc) * r.n_spin * tables::kSlots, 0.0)});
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
