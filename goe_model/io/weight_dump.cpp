/*
 * Encodes one realisation's weights as a binary or text record. WeightDump opens its file at the
 * first record after a close, writes each record as it comes, and commits the file on close.
 */
#include "weight_dump.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace goe {

namespace {

void put_le32(std::string* out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out->push_back((char)((v >> (8 * b)) & 0xff));
}

}  // namespace

std::string binary_record(const float* w, int n) {
  std::string out;
  // The length marker is the byte count 4n, so n = 3 gives 12 before and after the data.
  const uint32_t length = 4u * (uint32_t)n;
  put_le32(&out, length);
  for (int i = 0; i < n; ++i) {
    uint32_t bits;
    // memcpy takes the float's IEEE bits without reinterpreting the pointer, and put_le32 writes
    // them little-endian whatever the host byte order.
    std::memcpy(&bits, &w[i], 4);
    put_le32(&out, bits);
  }
  put_le32(&out, length);
  return out;
}

std::string text_record(const float* w, int n) {
  std::string out;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, " %.9G", (double)w[i]);
    out += buf;
    if (i % 5 == 4 || i == n - 1) out += '\n';
  }
  if (n <= 0) out += '\n';
  return out;
}

bool WeightDump::write(const float* w, int n) {
  if (!enabled_) return true;
  if (!file_.is_open() && !file_.create(name_, tables::Placement::in_place)) return false;
  buf_ = text_ ? text_record(w, n) : binary_record(w, n);
  return file_.write(buf_);
}

// True when no file is open, which happens when the dump is disabled or no record was written
// since the last close.
bool WeightDump::close() { return !file_.is_open() || file_.commit(); }

}  // namespace goe
