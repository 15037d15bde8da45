// Runs the EM-width core in memory: a minima table given as text, the EMwidth table and
// check file captured in memory streams, standard output captured by GoogleTest.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emwidth.h"
#include "programs.h"

namespace emwidth_test {

// The record of emwidth_pb196a with another averaging: the 196Pb constants under the
// variant choice a test varies.
inline emwidth::EmWidthConfig pb196a_with(emwidth::Averaging averaging) {
  emwidth::EmWidthConfig cfg = emwidth::kEmwidthPb196a;
  cfg.averaging = averaging;
  return cfg;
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

// Loads `minima` and runs the scan of record `cfg` over it.
inline ScanResult scan(const emwidth::EmWidthConfig& cfg, const std::string& minima,
                       bool with_check = false) {
  emwidth::zero_all();
  EXPECT_TRUE(load(minima));
  Capture table, check;
  emwidth::Scan walk(cfg, table.stream(), with_check ? check.stream() : nullptr);
  testing::internal::CaptureStdout();
  walk.calculate();
  ScanResult r;
  r.out = testing::internal::GetCapturedStdout();
  r.table = table.text();
  r.check = with_check ? check.text() : "";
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
