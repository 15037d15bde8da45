/*
 * Opens a table and announces it, reads it in fgets pieces numbered by file line, and checks each
 * field a scan took, given its "%n" offsets, so a bad line gets a message naming the first bad
 * column or the short count. report_line_detail and report_wrong_format print these texts after a
 * reader's own message. store_index turns a read value into a store cell or -1.
 */
#include "table_input.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "output_file.h"

namespace tables {

namespace {

// The cast to unsigned char keeps isspace defined for bytes above 127.
bool ends_token(char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); }

// The token that begins at line[begin]: up to the next white space.
std::string token_at(const char* line, int begin) {
  int stop = begin;
  while (!ends_token(line[stop])) ++stop;
  return std::string(line + begin, stop - begin);
}

void report_unreadable(const char* name, int err) {
  std::fprintf(stderr, "Unable to read file %s: %s\n", name, std::strerror(err));
}

}  // namespace

FILE* open_table(const char* name) {
  errno = 0;
  FILE* in = std::fopen(name, "r");
  if (!in) {
    const int err = errno;
    std::fprintf(stderr, "Unable to find file!!!!!!!!!\n");
    report_reason(name, err);
    return nullptr;
  }
  std::fprintf(stderr, "Opening %s\n", name);
  struct stat st;
  // fopen of a directory for reading can succeed, so fstat on the open stream catches it.
  if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    report_unreadable(name, EISDIR);
    std::fclose(in);
    return nullptr;
  }
  return in;
}

bool LineReader::next() {
  // Once a read error or end of file is seen, later calls return false without reading again.
  if (failed_ || std::feof(in_)) return false;
  errno = 0;
  if (!std::fgets(buf_, kLineLimit, in_)) {
    if (std::ferror(in_)) {
      failed_ = true;
      report_unreadable(name_, errno != 0 ? errno : EIO);
    }
    return false;
  }
  // A piece that follows a cut one belongs to the same file line. For example, a 1500-character
  // line arrives as pieces of 1022 and 478 characters, both numbered n.
  continued_ = line_open_;
  if (!continued_) ++line_no_;
  const std::size_t len = std::strlen(buf_);
  // A last line without a newline ends at end of file, so it does not count as cut.
  line_open_ = len > 0 && buf_[len - 1] != '\n' && !std::feof(in_);
  return true;
}

void report_line_detail(const LineReader& reader, const std::string& what) {
  if (reader.continued())
    std::fprintf(stderr, "%s line %d: longer than %d characters\n", reader.name(),
                 reader.line_number(), kLongestLine);
  else
    std::fprintf(stderr, "%s line %d: %s\n", reader.name(), reader.line_number(), what.c_str());
}

void report_wrong_format(const LineReader& reader, const std::string& what) {
  std::fprintf(stderr, "Wrong format table %s  \n", reader.name());
  report_line_detail(reader, what);
}

std::string count_mismatch(int wanted, int got) {
  if (got < 0) got = 0;  // EOF from sscanf: nothing but blanks
  return "expected " + std::to_string(wanted) + " numbers, read " + std::to_string(got);
}

std::string integer_field_problem(const char* line, int begin, int end, int column) {
  const std::string where = "column " + std::to_string(column) + ": '";
  // Any character other than white space after the digits means "%d" stopped inside a longer
  // token, such as "200.0" or "3e5". The whole token up to white space is quoted.
  const char after = line[end];
  if (after != '\0' && after != ' ' && after != '\t' && after != '\n' && after != '\r') {
    int stop = end;
    while (line[stop] && line[stop] != ' ' && line[stop] != '\t' && line[stop] != '\n') ++stop;
    return where + std::string(line + begin, stop - begin) + "' is not an integer";
  }
  errno = 0;
  // The field is read again as a long long so that values beyond int, or ERANGE, can be told
  // apart.
  const long long v = std::strtoll(line + begin, nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
    return where + std::string(line + begin, end - begin) + "' is outside the integer range";
  return "";
}

std::string number_field_problem(const char* line, int begin, int end, double value, int column,
                                 Field kind) {
  const bool whole = ends_token(line[end]);
  const bool allowed = kind == Field::number || std::isfinite(value) ||
                       (kind == Field::nan_or_finite && std::isnan(value));
  if (whole && allowed) return "";
  const std::string what = kind == Field::number ? "' is not a number" : "' is not a finite number";
  return "column " + std::to_string(column) + ": '" + token_at(line, begin) + what;
}

std::string scanned_line_problem(const ScannedLine& scan) {
  // When converted is -1 (blank line) or 0, no column is checked and only the count is reported.
  const int checked = scan.converted < scan.wanted ? scan.converted : scan.wanted;
  for (int k = 0; k < checked; ++k) {
    const std::string problem =
        scan.kind[k] == Field::integer
            ? integer_field_problem(scan.line, scan.begin[k], scan.end[k], k + 1)
            : number_field_problem(scan.line, scan.begin[k], scan.end[k], scan.value[k], k + 1,
                                   scan.kind[k]);
    if (!problem.empty()) return problem;
  }
  return scan.converted == scan.wanted ? "" : count_mismatch(scan.wanted, scan.converted);
}

void report_out_of_range(const char* name, int line_no, int n_exc, int n_spin) {
  std::fprintf(stderr,
               "Line %d of %s lies outside the table store (%d excitation x %d spin cells), "
               "exiting\n",
               line_no, name, n_exc, n_spin);
}

int store_index(double value, int size) {
  double f = std::floor(value);
  // The negated test also rejects nan, since nan fails both comparisons. For size 4, 3.7 gives 3,
  // 4.0 gives -1, and -0.5 floors to -1 and gives -1.
  if (!(f >= 0.0 && f < static_cast<double>(size))) return -1;
  return static_cast<int>(f);
}

}  // namespace tables
