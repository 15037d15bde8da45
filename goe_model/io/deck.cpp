#include "deck.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace goe {

namespace {

// Where the lines of a deck come from: a string, or a stream read one line at a time.
class LineSource {
 public:
  enum Result { got_line, end, too_long, failed };
  virtual ~LineSource() = default;
  // The next line without its line end; `end` when the input has no more characters.
  virtual Result next(std::string* line) = 0;
  // The reason of `failed` (an errno value).
  int error() const { return error_; }

 protected:
  int error_ = 0;
};

class TextLines : public LineSource {
 public:
  explicit TextLines(const std::string& text) : text_(text) {}
  Result next(std::string* line) override {
    if (pos_ >= text_.size()) return end;
    size_t stop = text_.find('\n', pos_);
    if (stop == std::string::npos) stop = text_.size();
    if (stop - pos_ > (size_t)kMaxDeckLine) return too_long;
    line->assign(text_, pos_, stop - pos_);
    pos_ = stop + 1;
    return LineSource::got_line;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

// Reads character by character up to the line end and no further, so that a reader
// waiting behind it (a pipe held open) never blocks the run once the deck is complete.
class StreamLines : public LineSource {
 public:
  explicit StreamLines(FILE* in) : in_(in) {}
  Result next(std::string* line) override {
    line->clear();
    errno = 0;
    int c;
    while ((c = std::getc(in_)) != EOF && c != '\n') {
      if ((long)line->size() == kMaxDeckLine) return too_long;
      line->push_back((char)c);
    }
    if (c == EOF && std::ferror(in_)) {
      error_ = errno != 0 ? errno : EIO;
      return failed;
    }
    return c == EOF && line->empty() ? end : LineSource::got_line;
  }

 private:
  FILE* in_;
};

// Hands out the values of one read at a time from the lines of a source.
class ListReader {
 public:
  explicit ListReader(LineSource* lines) : lines_(lines) {}

  // Collects `count` value fields starting on a new line. False when the input ends
  // first, a field is empty (two commas with nothing between them), a line is too long
  // or the input cannot be read.
  bool read(int count, std::vector<std::string>* fields, std::string* error) {
    fields->clear();
    std::string line;
    while ((int)fields->size() < count) {
      switch (lines_->next(&line)) {
        case LineSource::end:
          *error = "input deck ends before read " + std::to_string(read_no_ + 1) + " is complete";
          return false;
        case LineSource::too_long:
          *error = "line " + std::to_string(line_no_ + 1) + " of the input deck is longer than " +
                   std::to_string(kMaxDeckLine) + " characters";
          return false;
        case LineSource::failed:
          *error = std::string("cannot read the input deck: ") + std::strerror(lines_->error());
          return false;
        case LineSource::got_line: break;
      }
      ++line_no_;
      if (!split(line, count, fields, error)) return false;
    }
    ++read_no_;
    return true;
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

  bool split(const std::string& line, int count, std::vector<std::string>* fields,
             std::string* error) {
    size_t i = 0;
    bool after_comma = false;
    while (i < line.size() && (int)fields->size() < count) {
      while (i < line.size() && blank(line[i])) ++i;
      if (i >= line.size()) break;
      if (line[i] == ',') {
        if (after_comma) {
          *error = "empty value in read " + std::to_string(read_no_ + 1) + " of the input deck";
          return false;
        }
        after_comma = true;
        ++i;
        continue;
      }
      size_t start = i;
      while (i < line.size() && !blank(line[i]) && line[i] != ',') ++i;
      fields->push_back(line.substr(start, i - start));
      after_comma = false;
    }
    return true;
  }

  LineSource* lines_;
  int read_no_ = 0;
  long line_no_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool parse_int(const std::string& field, int* value) {
  size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  if (i == field.size()) return false;
  for (size_t k = i; k < field.size(); ++k)
    if (!is_digit(field[k])) return false;
  errno = 0;
  long long v = std::strtoll(field.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = (int)v;
  return true;
}

// [sign] digits [. digits] [(e|E|d|D) [sign] digits], at least one mantissa digit;
// rounded straight to float, which must be finite.
bool parse_real(const std::string& field, float* value) {
  std::string s = field;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E' && s[i] != 'd' && s[i] != 'D') return false;
    s[i] = 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0 || i != s.size()) return false;
  }
  float v = std::strtof(s.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

// The four reads on the lines of `lines`.
bool read_deck_lines(LineSource* lines, Deck* deck, std::string* error) {
  ListReader reader(lines);
  std::vector<std::string> f;
  Deck d;
  auto bad = [&](int read_no, const std::string& field) {
    *error =
        "wrong value \"" + field + "\" in read " + std::to_string(read_no) + " of the input deck";
    return false;
  };
  if (!reader.read(2, &f, error)) return false;
  if (!parse_int(f[0], &d.nstep)) return bad(1, f[0]);
  if (!parse_int(f[1], &d.nn)) return bad(1, f[1]);

  float* reals[2][3] = {{&d.gdown_low, &d.gdown_high, &d.gdown_step},
                        {&d.g2g1_low, &d.g2g1_high, &d.g2g1_step}};
  for (int r = 0; r < 2; ++r) {
    if (!reader.read(3, &f, error)) return false;
    for (int k = 0; k < 3; ++k)
      if (!parse_real(f[k], reals[r][k])) return bad(r + 2, f[k]);
  }

  int* ints[6] = {&d.skip_diag,  &d.dump_weights, &d.dump_text,
                  &d.gauss_draw, &d.alt_scale,    &d.fixed_coupling};
  if (!reader.read(6, &f, error)) return false;
  for (int k = 0; k < 6; ++k)
    if (!parse_int(f[k], ints[k])) return bad(4, f[k]);

  if (d.nstep < 1 || d.nn < 1) {
    *error = "nstep and nn must be at least 1 (nstep = " + std::to_string(d.nstep) +
             ", nn = " + std::to_string(d.nn) + ")";
    return false;
  }
  if (d.gdown_step == 0.0f || d.g2g1_step == 0.0f) {
    *error = "a mesh step of 0 in the input deck";
    return false;
  }
  *deck = d;
  return true;
}

}  // namespace

bool read_deck(const std::string& text, Deck* deck, std::string* error) {
  TextLines lines(text);
  return read_deck_lines(&lines, deck, error);
}

bool read_deck(FILE* in, Deck* deck, std::string* error) {
  StreamLines lines(in);
  return read_deck_lines(&lines, deck, error);
}

}  // namespace goe
