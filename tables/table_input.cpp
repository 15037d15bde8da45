#include "table_input.h"

#include <cmath>

namespace tables {

FILE* open_table(const char* name) {
  FILE* in = std::fopen(name, "r");
  if (in)
    std::fprintf(stderr, "Opening %s\n", name);
  else
    std::fprintf(stderr, "Unable to find file!!!!!!!!!\n");
  return in;
}

bool LineReader::next() {
  if (std::feof(in_)) return false;
  if (!std::fgets(buf_, kLineLimit, in_)) return false;
  ++line_no_;
  return true;
}

void report_wrong_format(const char* name) {
  std::fprintf(stderr, "Wrong format table %s  \n", name);
}

void report_out_of_range(const char* name, int line_no, int n_exc, int n_spin) {
  std::fprintf(stderr,
               "Line %d of %s lies outside the table store (%d excitation x %d spin cells), "
               "exiting\n",
               line_no, name, n_exc, n_spin);
}

int store_index(double value, int size) {
  double f = std::floor(value);
  if (!(f >= 0.0 && f < static_cast<double>(size))) return -1;
  return static_cast<int>(f);
}

FILE* create_output(const char* name) {
  FILE* out = std::fopen(name, "w");
  if (!out) {
    std::fprintf(stderr, "Unable to create file %s\n", name);
    return nullptr;
  }
  std::setvbuf(out, nullptr, _IONBF, 0);
  return out;
}

}  // namespace tables
