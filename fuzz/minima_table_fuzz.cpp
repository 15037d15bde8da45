// Fuzz target: the minima table reader of the EM-width calculator, and the scan over the
// table it loaded (the code a hand-edited table reaches next), under the records of
// emwidth_pb196a (final averaging, check file) and emwidth_tb151c (running averaging,
// one line per minimum).
#include <cstdio>

#include "emwidth.h"
#include "fuzz_input.h"

namespace {

// The scan costs (SD rows) x (rows) x 26 cells; small tables reach every branch.
constexpr int kMaxScannedRows = 40;

constexpr emwidth::EmWidthConfig kFinal = {
    "pb196a.total", "/dev/null", "/dev/null", 196, 82, 8.0, 13.0, -16.03947, 19.51974,
    3.1415927, emwidth::NdSelection::all_but_sd, 0.0, std::nullopt,
    emwidth::Averaging::final_sum, false, true};
constexpr emwidth::EmWidthConfig kRunning = {
    "tb151c.total", "/dev/null", "", 151, 65, 9.0, 22.6, -58.86, 23.597, 3.1415927,
    emwidth::NdSelection::all_but_sd, 0.0, std::nullopt, emwidth::Averaging::running, true,
    false};
constexpr emwidth::EmWidthConfig kOnlySd24 = {
    "pb196d_min24.total", "/dev/null", "", 196, 82, 8.0, 13.0, -16.03947, 19.51974, 3.1415927,
    emwidth::NdSelection::only_SD, 24.0, 29, emwidth::Averaging::running, false, false};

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
  emwidth::configure(kFinal);
  bool ok = emwidth::read_tables(in.file(), kFinal.input_name);
  FUZZ_CHECK(emwidth::lines_a >= 0 &&
             emwidth::lines_a == static_cast<int>(emwidth::table_a.size()));
  if (!ok || emwidth::lines_a > kMaxScannedRows) return 0;

  for (const emwidth::EmWidthConfig* cfg : {&kFinal, &kRunning, &kOnlySd24}) {
    emwidth::configure(*cfg);
    emwidth::zero_all();
    emwidth::outp = sink();
    emwidth::check = cfg->check_name[0] != '\0' ? sink() : nullptr;
    emwidth::calculate();
    emwidth::outp = nullptr;
    emwidth::check = nullptr;
  }
  return 0;
}
