// Fuzz target: the GOE table reader, on the 200 x 200 store of decayout_pb196a and
// decayout_pb196b and the 1000 x 1000 store of decayout_curve_tb151b.
#include <vector>

#include "fuzz_input.h"
#include "goe_table.h"

namespace {

struct Store {
  tables::GoeReader cfg;
  std::vector<double> matrix;   // exactly n_rows * n_cols
  std::vector<int> row_length;  // exactly n_rows
};

std::vector<Store>& stores() {
  static std::vector<Store> s = [] {
    std::vector<Store> v = {
        {{"/home/dravek/keltor_calc/p.out", 200, 200}, {}, {}},
        {{"p_tb151.out", 1000, 1000}, {}, {}},
    };
    for (Store& st : v) {
      st.matrix.assign(static_cast<size_t>(st.cfg.n_rows) * st.cfg.n_cols, 0.0);
      st.row_length.assign(st.cfg.n_rows, 0);
    }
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
