// Runs the EM-width core in memory: a minima table given as text, the EMwidth table and
// check file captured in memory streams, standard output captured by GoogleTest.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emwidth.h"

namespace emwidth_test {

// Records with the constants of the programs; the variant choices are what the tests vary.
inline emwidth::EmWidthConfig pb196(emwidth::Averaging averaging, bool per_minimum = false) {
  return {"pb196a.total", "out", "", 196, 82, 8.0, 13.0, -16.03947, 19.51974, 3.1415927,
          emwidth::NdSelection::all_but_sd, 0.0, std::nullopt, averaging, per_minimum, true};
}
inline emwidth::EmWidthConfig tb151c() {
  return {"tb151c.total", "out", "", 151, 65, 9.0, 22.6, -58.86, 23.597, 3.1415927,
          emwidth::NdSelection::all_but_sd, 0.0, std::nullopt, emwidth::Averaging::running,
          true, false};
}
inline emwidth::EmWidthConfig sd24() {
  return {"pb196d_min24.total", "out", "", 196, 82, 8.0, 13.0, -16.03947, 19.51974, 3.1415927,
          emwidth::NdSelection::only_SD, 24.0, 29, emwidth::Averaging::running, false, false};
}

// Memory stream collecting what the core writes.
class Capture {
 public:
  Capture() : stream_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    if (stream_) std::fclose(stream_);
    std::free(data_);
  }
  FILE* stream() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  FILE* stream_;
};

// Loads `text` as the minima table; false on a wrong-format line.
inline bool load(const std::string& text, const char* name = "t.total") {
  std::string copy = text;
  FILE* in = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "r");
  bool ok = emwidth::read_tables(in, name);
  std::fclose(in);
  return ok;
}

struct ScanResult {
  std::string table;  // EMwidth lines
  std::string check;  // check file (empty when not written)
  std::string out;    // standard output of the scan
};

// Configures `cfg`, loads `minima` and runs the scan.
inline ScanResult scan(const emwidth::EmWidthConfig& cfg, const std::string& minima,
                       bool with_check = false) {
  emwidth::configure(cfg);
  emwidth::zero_all();
  EXPECT_TRUE(load(minima));
  Capture table, check;
  emwidth::outp = table.stream();
  emwidth::check = with_check ? check.stream() : nullptr;
  testing::internal::CaptureStdout();
  emwidth::calculate();
  ScanResult r;
  r.out = testing::internal::GetCapturedStdout();
  r.table = table.text();
  r.check = with_check ? check.text() : "";
  emwidth::outp = nullptr;
  emwidth::check = nullptr;
  return r;
}

// How printf shows the quotient 0/0 on this machine.
inline std::string nan_text(const char* format) {
  volatile double zero = 0.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, format, zero / zero);
  return buf;
}

// Occurrences of `needle` in `hay`.
inline int count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

}  // namespace emwidth_test
