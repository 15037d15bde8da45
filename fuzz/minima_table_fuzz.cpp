// Fuzz target: the minima table reader of the EM-width calculator, and the scan over the
// table it loaded (the code a hand-edited table reaches next), under the record of every
// EM-width program (final and running averaging, check file, one line per minimum, only
// the minima numbered 24).
#include <cstdio>

#include "emwidth.h"
#include "fuzz_input.h"
#include "programs.h"

namespace {

// The scan costs (SD rows) x (rows) x 26 cells; small tables reach every branch.
constexpr int kMaxScannedRows = 40;

FILE* sink() {
  static FILE* f = [] {
    FILE* s = std::fopen("/dev/null", "w");
    if (!s) std::abort();
    return s;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputStream in(data, size);
  bool ok = emwidth::read_tables(in.file(), emwidth::kEmwidthPb196a.input_name);
  FUZZ_CHECK(emwidth::lines_a >= 0 &&
             emwidth::lines_a == static_cast<int>(emwidth::table_a.size()));
  if (!ok || emwidth::lines_a > kMaxScannedRows) return 0;

  for (const emwidth::EmWidthConfig* cfg : emwidth::all_programs()) {
    emwidth::zero_all();
    emwidth::Scan(*cfg, sink(), cfg->check_name[0] != '\0' ? sink() : nullptr).calculate();
  }
  return 0;
}
