// Support shared by the fuzz targets: hands the bytes of one input to a reader that
// takes a FILE*, and stops the run on a broken reader invariant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// The input as a read-only memory stream over a heap copy of exactly its size: a read
// past its last byte is caught by the address sanitizer, and the stream ends where the
// input ends (embedded NUL bytes included).
class InputStream {
 public:
  InputStream(const uint8_t* data, size_t size)
      : copy_(static_cast<char*>(std::malloc(size ? size : 1))) {
    if (size) std::memcpy(copy_, data, size);
    file_ = fmemopen(copy_, size, "r");
    if (!file_) std::abort();
  }
  ~InputStream() {
    std::fclose(file_);
    std::free(copy_);
  }
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  FILE* file() const { return file_; }

 private:
  char* copy_;
  FILE* file_ = nullptr;
};

// A reader left its results outside what its store allows: report and crash, so the
// fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

// The readers echo every line on standard output, as the programs do; the fuzzer does
// not need those lines.
inline void silence_stdout() {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

}  // namespace fuzz
