// Fuzz target: the GOE table reader, on every store shape the programs read it into
// (the records' readers: 200 x 200 for decayout_pb196a and _b, 1000 x 1000 for the curve).
#include <vector>

#include "fuzz_input.h"
#include "goe_table.h"
#include "readers_of_records.h"

namespace {

struct Store {
  tables::GoeReader cfg;
  std::vector<double> matrix;   // exactly n_rows * n_cols
  std::vector<int> row_length;  // exactly n_rows
};

std::vector<Store>& stores() {
  static std::vector<Store> s = [] {
    std::vector<Store> v;
    for (const tables::GoeReader& r : fuzz::distinct_readers(
             &tables::ProgramReaders::goe,
             [](const tables::GoeReader& m) { return std::make_pair(m.n_rows, m.n_cols); }))
      v.push_back({r, std::vector<double>(static_cast<size_t>(r.n_rows) * r.n_cols, 0.0),
                   std::vector<int>(r.n_rows, 0)});
    return v;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  stores();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (Store& st : stores()) {
    fuzz::InputStream in(data, size);
    tables::GoeMesh mesh;
    tables::GoeRead read;
    read.row_length = st.row_length.data();
    tables::read_goe_table(st.cfg, in.file(), st.matrix.data(), &mesh, &read);
    // The lookup clamps to the rows and row lengths read: they must lie in the store.
    FUZZ_CHECK(read.rows >= 0 && read.rows <= st.cfg.n_rows);
    for (int r = 0; r < read.rows; ++r)
      FUZZ_CHECK(read.row_length[r] >= 1 && read.row_length[r] <= st.cfg.n_cols);
  }
  return 0;
}
