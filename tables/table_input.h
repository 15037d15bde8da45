// The table-input convention shared by every program: a table is opened under its
// fixed name and announced on standard error, read line by line in pieces of at most
// 1022 characters, and each piece is scanned with a fixed format.
//
// Every message a reader prints keeps the wording the programs have always used (scripts
// look for it); what a reader knows beyond it (the file, the line number, the system's
// reason, what is wrong with the line) follows on an added line "<name> line <n>: ...".
#pragma once
#include <cstdio>
#include <string>

namespace tables {

// fgets size limit: at most 1022 characters of a line, then the terminating NUL. With
// its newline a line of 1021 characters still arrives in one piece; a longer one is cut.
constexpr int kLineLimit = 1023;
constexpr int kLongestLine = kLineLimit - 2;

// Opens `name` for reading. Prints "Opening <name>\n" on standard error, or
// "Unable to find file!!!!!!!!!\n" and the system's reason and returns nullptr when it
// cannot be opened. A directory is announced and then refused with
// "Unable to read file <name>: Is a directory" (it would read as an empty table).
FILE* open_table(const char* name);

// Reads a table line by line. A line longer than 1022 characters arrives in pieces,
// each of which counts as a line of its own. A read error is not an end of file: next()
// returns false on both, and failed() tells them apart (its message already printed).
class LineReader {
 public:
  LineReader(FILE* in, const char* name) : in_(in), name_(name) {}
  // Reads the next piece into line(); false at end of file or on a read error.
  bool next();
  const char* line() const { return buf_; }
  // 1-based number of the file line the last piece belongs to.
  int line_number() const { return line_no_; }
  // True when the last piece is the rest of a line cut at 1022 characters.
  bool continued() const { return continued_; }
  // True when the last piece is cut at 1022 characters and its line goes on.
  bool continues() const { return line_open_; }
  // True after a read error ("Unable to read file <name>: <reason>" printed).
  bool failed() const { return failed_; }
  const char* name() const { return name_; }

 private:
  FILE* in_;
  const char* name_;
  char buf_[1024] = {};
  int line_no_ = 0;
  bool continued_ = false;
  bool line_open_ = false;  // the last piece did not end its line
  bool failed_ = false;
};

// "<name> line <n>: <what>\n" on standard error: the line every reader adds after its
// own message about the line just read. For a piece that is the rest of an over-long
// line, it says so instead of <what>.
void report_line_detail(const LineReader& reader, const std::string& what);

// "Wrong format table <name>  \n", then the line's detail.
void report_wrong_format(const LineReader& reader, const std::string& what);

// "expected <wanted> numbers, read <got>": what a short scan of a line found.
std::string count_mismatch(int wanted, int got);

// Checks the integer field line[begin, end) that a "%d" conversion took: it must end the
// field (no decimal point or exponent after its digits) and fit an int. Returns "" when
// it does, otherwise what is wrong ("column <column>: '200.0' is not an integer").
std::string integer_field_problem(const char* line, int begin, int end, int column);

// What a column of a table must hold.
enum class Field {
  integer,        // a "%d" column: an integer in the int range (integer_field_problem)
  finite,         // a "%lf" column whose quantity must be finite
  nan_or_finite,  // a "%lf" column that is nan where its quantity is undefined, else finite
  number,         // a "%lf" column that may be nan or inf
};

// Checks the "%lf" column `column` that a conversion took from line[begin, end) as
// `value`: it must be a whole token (white space or the end of the line after it, so
// "6.1x8680", "6,188680" and "6.18868O" are refused, not read as 6.1, 6 and 6.18868) and
// hold what `kind` allows (inf and values beyond the double range, "1e999", are not
// finite). Returns "" when it does, otherwise "column <column>: '<token>' is not a finite
// number" ("... is not a number" for stuck text in a column that may be nan or inf).
std::string number_field_problem(const char* line, int begin, int end, double value, int column,
                                 Field kind);

// The columns of one scanned line, in file order: kind[k], and where the token of column
// k + 1 begins and its conversion stopped (the "%n" pair around it), and the value a
// "%lf" column read.
struct ScannedLine {
  const char* line;
  const Field* kind;
  const int* begin;
  const int* end;
  const double* value;  // entries of integer columns are not read
  int wanted;           // the columns the line must hold
  int converted;        // what the scan returned
};

// What is wrong with a scanned line, "" when nothing is: the first column converted that
// is not a whole token of its kind (so a line cut short by text stuck to a number names
// that token), else the count when the scan stopped short (count_mismatch).
std::string scanned_line_problem(const ScannedLine& scan);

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

}  // namespace tables
