// The table-input convention shared by every program: a table is opened under its
// fixed name and announced on standard error, read line by line in pieces of at most
// 1022 characters, and each piece is scanned with a fixed format.
#pragma once
#include <cstdio>

namespace tables {

// fgets size limit: at most 1022 characters of a line, then the terminating NUL.
constexpr int kLineLimit = 1023;

// Opens `name` for reading. Prints "Opening <name>\n" on standard error, or
// "Unable to find file!!!!!!!!!\n" and returns nullptr when it cannot be opened.
FILE* open_table(const char* name);

// Reads a table line by line. A line longer than 1022 characters arrives in pieces,
// each of which counts as a line of its own.
class LineReader {
 public:
  explicit LineReader(FILE* in) : in_(in) {}
  // Reads the next piece into line(); false at end of file.
  bool next();
  const char* line() const { return buf_; }
  int line_number() const { return line_no_; }  // 1-based, of the last piece read

 private:
  FILE* in_;
  char buf_[1024] = {};
  int line_no_ = 0;
};

// "Wrong format table <name>  \n" on standard error.
void report_wrong_format(const char* name);

// How a reader treats a line whose indices fall outside its store.
enum class OutOfRange {
  fail,  // report it and stop reading: the caller ends the program
  skip,  // leave the line out (a store that nothing reads afterwards)
};

// Prints the message for a line whose indices do not fit the store.
void report_out_of_range(const char* name, int line_no, int n_exc, int n_spin);

// Index floor(value) of a store of `size` cells, or -1 when the value (also a
// non-finite one) does not fall inside 0 .. size-1. Taken in double precision
// before any conversion to int, so no out-of-range conversion can occur.
int store_index(double value, int size);

// Creates an output table (truncating) and makes it unbuffered, so every line reaches
// the file as it is written. Prints "Unable to create file <name>\n" on standard error
// and returns nullptr on failure.
FILE* create_output(const char* name);

}  // namespace tables
