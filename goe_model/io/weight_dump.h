// The weight dump "fort.12": the SD weights of every realisation of the current outer
// mesh point, one record per realisation. The file is created (truncated) at the first
// record after each close, so at the end of a run it holds the last outer point only.
#pragma once
#include <string>

#include "output_file.h"

namespace goe {

class WeightDump {
 public:
  // enabled: dump_weights == 1; text: dump_text != 0.
  WeightDump(const char* name, bool enabled, bool text)
      : name_(name), enabled_(enabled), text_(text) {}
  ~WeightDump() = default;  // an unclosed dump is closed without checks
  WeightDump(const WeightDump&) = delete;
  WeightDump& operator=(const WeightDump&) = delete;

  bool enabled() const { return enabled_; }
  // Writes w[0..n-1] as one record. False (message printed) when the file cannot be
  // created or the record cannot be written.
  bool write(const float* w, int n);
  // Ends the current outer point's dump: flushed, synced and closed. False (message
  // printed) when that fails.
  bool close();

 private:
  std::string name_;
  bool enabled_, text_;
  tables::OutputFile file_;  // written in place, record by record
  std::string buf_;
};

// Binary record: 4-byte little-endian length 4n, n little-endian IEEE floats, the
// length again.
std::string binary_record(const float* w, int n);
// Text record: values in %.9G (enough to restore every float), separated by one
// blank, five to a line, every line starting with a blank.
std::string text_record(const float* w, int n);

}  // namespace goe
