// Every program run on bad versions of each input it reads: a missing file, an empty
// file, a blank line, too few and too many values, a value that is not a number, "nan"
// and "inf" values, indices outside the stores, a line longer than 1022 characters,
// binary bytes, a last line without its newline, a newline plus blank at the end, a
// directory under the table's name, integer columns written with a point or beyond the
// int range, GOE tables cut off at a row, inside a row and inside a value, and numbers
// with text stuck to them ("6.1x8680", a comma decimal, a letter O), beyond the double
// range, or a nan spin.
//
// A row names the program, the input and the defect, and expects:
//   - the exit status (0 after a full run, 1 after every error that ends a program);
//   - the first diagnostic line on standard error: the first line that is neither an
//     announcement ("Opening <name>") nor one of the progress lines every run prints
//     (echoed values, "exc %d spin %d ", "SD %f  action %f ", "<name> closed ", ...);
//   - whether the program's output files exist afterwards: all after a run that ended
//     with 0, none after one that ended with 1 (an output takes its name only at the end
//     of a successful run).
// On every row the program must exit normally and no sanitizer may report.
//
// Every program starts from a small set of well-formed inputs, on which it runs clean;
// each row spoils one input in one way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../decayout/programs.h"
#include "../../spin_shift/programs.h"
#include "built_programs.h"
#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

// ---------------------------------------------------------------------------------
// Inputs and their well-formed contents.

enum class Kind { minima, emwidth, action, goe, deck };

struct Input {
  std::string file;  // as the program opens it ("../x" = parent directory); "" = stdin
  Kind kind;
  std::vector<std::string> lines;  // well-formed content, one entry per line
  // Store shape the program reads this input into (tables with indices only).
  int n_exc = 0, n_spin = 0;
  double exc_per_unit = 0;     // action: indices per MeV; EMwidth: keV per index
  bool skips_outside = false;  // lines outside the store are skipped, not an error
};

struct Program {
  std::string name;  // binary in build/bin
  std::vector<Input> inputs;
  std::vector<std::string> outputs;
  testing_support::Environment env = {};  // set for its runs
};

// decayout_pb196a and decayout_pb196b read their GOE table from the working directory.
const testing_support::Environment kLocalGoeTable = {{"GOE_TABLE_PATH", "p.out"}};

// Gives `box` the environment of the runs of `p`.
void use_environment(Sandbox& box, const Program& p) {
  for (const auto& [name, value] : p.env) box.set_env(name, value);
}

// Twenty-six excitation energies 0, 200, ..., 5000 keV of one spin: Gamma_N = Gamma_S = 1,
// rho_ND = 10, rho_SD = 1, so x = log10(Gamma_T rho_ND) = log10(10 (0.5/pi)/2) = -0.099
// and y = log10(Gamma_S/Gamma_N) = 0 with an action of 0.
std::vector<std::string> emwidth_lines(const std::string& spin, int kev_step = 1) {
  std::vector<std::string> lines;
  for (int exc = 0; exc <= 5000; exc += 200)
    lines.push_back(" " + spin + "  " + std::to_string(exc / kev_step * kev_step) +
                    "  0.5000000000  0.5000000000  1.0000000000  1.000000  10.000000  1.000000");
  return lines;
}

std::vector<std::string> action_lines(const std::string& spin) {
  return {"0.0  " + spin + "  0.0", "0.2  " + spin + "  0.5", "5.0  " + spin + "  1.0"};
}

// ff mesh -2 .. 0 (3 rows), sf mesh -3 .. 2 (6 columns); every point of the base inputs
// (x = -0.099, y = 0) falls in row 1, column 3.
std::vector<std::string> goe_lines(double sf_low = -3.0, double sf_step = 1.0) {
  char sf[80];
  std::snprintf(sf, sizeof sf, "  %8.5f %8.5f %8.5f", sf_low, sf_low + 5 * sf_step, sf_step);
  std::vector<std::string> lines = {"  -2.00000  0.00000  1.00000", sf};
  const char* headers[3] = {"     -2.00000  0.10000E-01", "     -1.00000  0.10000E+00",
                            "      0.00000  0.10000E+01"};
  for (const char* h : headers) {
    lines.push_back(h);
    lines.push_back(" -0.10000 -0.20000 -0.30103 -0.30103 -0.50000");
    lines.push_back(" -0.60000");
  }
  return lines;
}

const std::vector<std::string> kMinimaLines = {
    "24 28.0 -1.2 0.0 0.25 0.0",
    "24 30.0 -0.7 0.0 0.25 0.0",
    "31 28.0 1.0 0.0 0.6 0.0",
    "31 30.0 1.6 0.0 0.6 0.0",
};

Input minima(const std::string& file) { return {file, Kind::minima, kMinimaLines}; }

// The readers of a program as its record configures them (readers_of): the names, store
// shapes and scales below come from the records, not from this file.
tables::ProgramReaders readers(const std::string& program) {
  if (const decayout::Program* p = decayout::find_program(program))
    return decayout::readers_of(*p, "p.out");  // kLocalGoeTable
  if (const spin_shift::ConverterConfig* r = spin_shift::find_program(program))
    return spin_shift::readers_of(*r);
  ADD_FAILURE() << program << " has no record";
  return {};
}

Input emwidth(const tables::EmwidthReader& r, const std::string& spin) {
  return {r.name,
          Kind::emwidth,
          emwidth_lines(spin),
          r.n_exc,
          r.n_spin,
          static_cast<double>(r.exc_divisor),
          r.out_of_range == tables::OutOfRange::skip};
}
Input action(const tables::ActionReader& r, const std::string& spin) {
  return {r.name,
          Kind::action,
          action_lines(spin),
          r.n_exc,
          r.n_spin,
          r.exc_scale,
          r.out_of_range == tables::OutOfRange::skip};
}
Input goe(const tables::GoeReader& r, std::vector<std::string> lines) {
  return {r.name, Kind::goe, std::move(lines), r.n_rows, r.n_cols};
}

const std::vector<Program>& programs() {
  static const std::vector<Program> p = {
      {"emwidth_pb196a",
       {minima("pb196a.total")},
       {"pb196_confa_EMwidth_check", "check_minima_confa"}},
      {"emwidth_pb196d_sd24", {minima("pb196d_min24.total")}, {"pb196_confd_min24_EMwidth"}},
      {"emwidth_pb196d_den10", {minima("../pb196d.total")}, {"pb196_confd_newa_EMwidth"}},
      {"emwidth_tb151c", {minima("tb151c.total")}, {"tb151_confc_EMwidth"}},
      {"goe_pout",
       {{"", Kind::deck, {"2 3", "-1.0 1.0 1.0", "-1.0 1.0 1.0", "0 0 0 1 0 0"}}},
       {"fort.13", "fort.14"}},
      {"decayout_pb196a",
       {emwidth(readers("decayout_pb196a").emwidth[0], "0.000000"),
        action(readers("decayout_pb196a").action[0], "0.0"),
        goe(readers("decayout_pb196a").goe[0], goe_lines())},
       {"pouta_11.table", "pout_GOE_confa_allinfo_newcalc_11"},
       kLocalGoeTable},
      {"decayout_pb196b",
       {emwidth(readers("decayout_pb196b").emwidth[0], "1.000000"),
        action(readers("decayout_pb196b").action[0], "1.0"),
        goe(readers("decayout_pb196b").goe[0], goe_lines())},
       {"poutb_11.table", "pout_GOE_confb_allinfo_newcalc_11"},
       kLocalGoeTable},
      {"decayout_pb196d",
       {emwidth(readers("decayout_pb196d").emwidth[0], "1.000000"),
        action(readers("decayout_pb196d").action[0], "1.0")},
       {"pb196d_cr1_cm2.dat"}},
      // The sf mesh -0.1 .. 0.4 in steps of 0.1 puts column 4 (sf 0.3) inside the window.
      {"decayout_curve_tb151b",
       {emwidth(readers("decayout_curve_tb151b").emwidth[0], "10.000000"),
        action(readers("decayout_curve_tb151b").action[0], "10.5"),
        goe(readers("decayout_curve_tb151b").goe[0], goe_lines(-0.1, 0.1))},
       {"pout_GOE_plot_fig2_confd_newf.txt"}},
      {"width_params_tb151a",
       {emwidth(readers("width_params_tb151a").emwidth[0], "10.000000"),
        action(readers("width_params_tb151a").action[0], "10.5")},
       {"wiedenmuller_confa_zerofixed.txt", "ratios_confa_zerofixed.txt"}},
      {"spin_shift_tb151",
       {action(readers("spin_shift_tb151").action[0], "11.0"),
        action(readers("spin_shift_tb151").action[1], "10.0"),
        action(readers("spin_shift_tb151").action[2], "13.0"),
        action(readers("spin_shift_tb151").action[3], "12.0")},
       {"new_151tb_a.act", "new_151tb_b.act", "new_151tb_c.act", "new_151tb_d.act"}},
  };
  return p;
}

// ---------------------------------------------------------------------------------
// Defects.

enum class Defect {
  missing,
  empty,
  blank_line,
  too_few,
  too_many,
  not_a_number,
  nan_value,
  inf_value,
  negative_index,
  large_index,
  large_spin,  // the other index: spin index n_spin; GOE: one row more than the store;
               // deck: nstep above NTRY
  long_line,
  binary,
  no_final_newline,
  newline_blank_end,
  many_minima,      // minima table: 12 ND minima at one spin (the store starts with 10)
  long_inner_mesh,  // deck: an inner mesh of 1501 points
  directory,        // a directory under the table's name (it used to read as empty)
  decimal_integer,  // an integer column written "24.0" (it used to shift the later columns)
  wrapped_integer,  // an integer column 2^32 + n (it used to wrap onto n)
  cut_at_row,       // GOE table cut off at a row boundary (it used to read as zeros)
  cut_in_row,       // GOE table cut after three values of a row (a fragment line)
  cut_in_value,     // GOE table cut inside a value (" -0.", no line end)
  // A value of the minima, EMwidth and action tables (the field of value_field) written
  // with text stuck to it, or beyond the double range; the spin column written nan. They
  // used to read as far as they parsed (6.1, 6, 6.18868), as inf, or as a silent gap.
  stuck_text,     // "6.1x8680"
  comma_decimal,  // "6,188680"
  letter_o,       // "6.18868O"
  overflow,       // "1e999"
  nan_spin,       // the spin column "nan"
};

const char* defect_name(Defect d) {
  switch (d) {
    case Defect::missing: return "missing";
    case Defect::empty: return "empty";
    case Defect::blank_line: return "blank_line";
    case Defect::too_few: return "too_few";
    case Defect::too_many: return "too_many";
    case Defect::not_a_number: return "not_a_number";
    case Defect::nan_value: return "nan";
    case Defect::inf_value: return "inf";
    case Defect::negative_index: return "negative_index";
    case Defect::large_index: return "large_index";
    case Defect::large_spin: return "large_spin";
    case Defect::long_line: return "long_line";
    case Defect::binary: return "binary";
    case Defect::no_final_newline: return "no_final_newline";
    case Defect::newline_blank_end: return "newline_blank_end";
    case Defect::many_minima: return "many_minima";
    case Defect::long_inner_mesh: return "long_inner_mesh";
    case Defect::directory: return "directory";
    case Defect::decimal_integer: return "decimal_integer";
    case Defect::wrapped_integer: return "wrapped_integer";
    case Defect::cut_at_row: return "cut_at_row";
    case Defect::cut_in_row: return "cut_in_row";
    case Defect::cut_in_value: return "cut_in_value";
    case Defect::stuck_text: return "stuck_text";
    case Defect::comma_decimal: return "comma_decimal";
    case Defect::letter_o: return "letter_o";
    case Defect::overflow: return "overflow";
    case Defect::nan_spin: return "nan_spin";
  }
  return "?";
}

const std::vector<Defect> kCommonDefects = {Defect::missing,          Defect::empty,
                                            Defect::blank_line,       Defect::too_few,
                                            Defect::too_many,         Defect::not_a_number,
                                            Defect::nan_value,        Defect::inf_value,
                                            Defect::negative_index,   Defect::large_index,
                                            Defect::large_spin,       Defect::long_line,
                                            Defect::binary,           Defect::no_final_newline,
                                            Defect::newline_blank_end};

std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > s) f.push_back(line.substr(s, i - s));
  }
  return f;
}

std::string join_fields(const std::vector<std::string>& f) {
  std::string s;
  for (size_t k = 0; k < f.size(); ++k) s += (k ? "  " : "") + f[k];
  return s;
}

std::string join_lines(const std::vector<std::string>& lines, bool final_newline = true) {
  std::string s;
  for (size_t k = 0; k < lines.size(); ++k) {
    s += lines[k];
    if (k + 1 < lines.size() || final_newline) s += '\n';
  }
  return s;
}

// Index of the line a value defect goes into: the first line of values that the
// program reads (the GOE table's first five-value line), and the field in it.
size_t target_line(const Input& in) { return in.kind == Kind::goe ? 3 : 0; }
size_t value_field(Kind kind) {
  switch (kind) {
    case Kind::minima: return 2;   // energy of the first ND row
    case Kind::emwidth: return 6;  // ND level density of the first cell visited
    case Kind::action: return 2;   // action of the first cell visited
    case Kind::goe: return 0;      // first value of the first row
    case Kind::deck: return 1;     // gdown_high (read 2)
  }
  return 0;
}

// The spin column of the minima, EMwidth and action tables.
size_t spin_field(Kind kind) { return kind == Kind::emwidth ? 0 : 1; }

// The text a number defect writes into its field.
const char* defect_token(Defect d) {
  switch (d) {
    case Defect::stuck_text: return "6.1x8680";
    case Defect::comma_decimal: return "6,188680";
    case Defect::letter_o: return "6.18868O";
    case Defect::overflow: return "1e999";
    case Defect::nan_spin: return "nan";
    default: return "";
  }
}

// Content of `in` with `defect`; false when the defect does not apply to this input.
bool spoil(const Input& in, Defect defect, std::string* content) {
  std::vector<std::string> lines = in.lines;
  const size_t t = in.kind == Kind::deck ? 1 : target_line(in);
  std::vector<std::string> f = split_fields(lines[t]);
  switch (defect) {
    case Defect::missing: return in.kind != Kind::deck;  // standard input is always there
    case Defect::empty: *content = ""; return true;
    case Defect::blank_line: lines.insert(lines.begin() + t + 1, ""); break;
    case Defect::too_few:
      if (in.kind == Kind::deck) {
        lines.back() = "0 0 0 1 0";  // read 4 wants six switches; the deck ends first
      } else {
        f.pop_back();
        lines[t] = join_fields(f);
      }
      break;
    case Defect::too_many: lines[t] += "  7.5"; break;
    case Defect::not_a_number:
      f = split_fields(lines[0]);
      f[in.kind == Kind::deck ? 1 : 0] = "abc";
      lines[0] = join_fields(f);
      break;
    case Defect::nan_value:
    case Defect::inf_value:
      f[value_field(in.kind)] = defect == Defect::nan_value ? "nan" : "inf";
      lines[t] = join_fields(f);
      break;
    case Defect::negative_index:
      switch (in.kind) {
        case Kind::minima: lines.insert(lines.begin(), "-24 -2.0 -1.5 0.0 0.25 0.0"); break;
        case Kind::emwidth:
          lines.insert(lines.begin(), " -1.000000  0  1.0  1.0  1.0  1.0  1.0  1.0");
          break;
        case Kind::action: lines.insert(lines.begin(), "-0.5  10.0  1.0"); break;
        // ff_low above every point: the lookup row (x - ff_low)/ff_step is negative.
        case Kind::goe: lines[0] = "   5.00000  7.00000  1.00000"; break;
        case Kind::deck: lines[0] = "2 -3"; break;  // nn below 1
      }
      break;
    case Defect::large_index:
      switch (in.kind) {
        case Kind::minima:  // 501 rows: more than the 500 the store starts with
          for (int k = 0; k < 497; ++k) lines.insert(lines.begin(), "24 100.0 5.0 0.0 0.2 0.0");
          break;
        case Kind::emwidth: {  // excitation index n_exc
          std::string kev = std::to_string(static_cast<long>(in.n_exc * in.exc_per_unit));
          lines.insert(lines.begin(), " 10.000000  " + kev + "  1.0  1.0  1.0  1.0  1.0  1.0");
          break;
        }
        case Kind::action: {  // excitation index n_exc: E = n_exc / scale MeV
          char e[40];
          std::snprintf(e, sizeof e, "%.1f", in.n_exc / in.exc_per_unit);
          lines.insert(lines.begin(), std::string(e) + "  10.0  1.0");
          break;
        }
        case Kind::goe: {  // a row of n_cols + 1 values
          std::vector<std::string> big(lines.begin(), lines.begin() + 3);
          for (int k = 0; k < in.n_spin / 5; ++k)
            big.push_back(" -0.10000 -0.10000 -0.10000 -0.10000 -0.10000");
          big.push_back(" -0.10000");
          lines = big;
          break;
        }
        case Kind::deck: lines[0] = "2 1001"; break;  // nn above NMAX
      }
      break;
    case Defect::large_spin:
      switch (in.kind) {
        case Kind::minima: return false;
        case Kind::emwidth:
          lines.insert(lines.begin(), " " + std::to_string(in.n_spin) +
                                          ".000000  0  1.0  1.0  1.0  1.0  1.0  1.0");
          break;
        case Kind::action:
          lines.insert(lines.begin(), "0.0  " + std::to_string(in.n_spin) + ".5  1.0");
          break;
        case Kind::goe:  // n_rows + 1 complete rows of six values
          lines.resize(2);
          for (int r = 0; r <= in.n_exc; ++r) {
            lines.push_back("     -1.00000  0.10000E+00");
            lines.push_back(" -0.10000 -0.20000 -0.30103 -0.30103 -0.50000");
            lines.push_back(" -0.60000");
          }
          break;
        case Kind::deck: lines[0] = "1001 3"; break;  // nstep above NTRY
      }
      break;
    case Defect::long_line: lines[t] += std::string(1100, ' '); break;
    case Defect::binary:
      *content = std::string(
                     "\x7f"
                     "ELF\x02\x01\x01\x00\x00\x00\x00\x00",
                     12) +
                 std::string("\xff\xfe\x03\x00\n\x80\x81 \x01\x02\x9f\n\x00\x00\xc3\x28", 16);
      return true;
    case Defect::no_final_newline: *content = join_lines(lines, false); return true;
    case Defect::newline_blank_end: *content = join_lines(lines) + " "; return true;
    case Defect::many_minima:
      if (in.kind != Kind::minima) return false;
      for (int k = 0; k < 12; ++k) lines.insert(lines.begin() + 1, "1 30.0 -0.5 0.0 0.3 10.0");
      break;
    case Defect::long_inner_mesh:
      if (in.kind != Kind::deck) return false;
      lines[2] = "0.0 1500.0 1.0";  // 1501 points
      break;
    case Defect::directory:
      return in.kind != Kind::deck;  // the row makes a directory instead of the file
    case Defect::decimal_integer:
    case Defect::wrapped_integer: {
      // The integer column: the minimum's number (24), the excitation in keV (0).
      if (in.kind != Kind::minima && in.kind != Kind::emwidth) return false;
      const size_t column = in.kind == Kind::minima ? 0 : 1;
      const long long wrapped = 4294967296LL + std::stoll(f[column]);
      f[column] = defect == Defect::decimal_integer ? f[column] + ".0" : std::to_string(wrapped);
      lines[t] = join_fields(f);
      break;
    }
    case Defect::cut_at_row:  // the last row (header, five values, one value) lost
      if (in.kind != Kind::goe) return false;
      lines.resize(lines.size() - 3);
      break;
    case Defect::cut_in_row:
      if (in.kind != Kind::goe) return false;
      lines.resize(lines.size() - 2);
      lines.push_back(" -0.10000 -0.20000 -0.30103");
      break;
    case Defect::cut_in_value:
      if (in.kind != Kind::goe) return false;
      lines.back() = " -0.";
      *content = join_lines(lines, false);
      return true;
    case Defect::stuck_text:
    case Defect::comma_decimal:
    case Defect::letter_o:
    case Defect::overflow:
    case Defect::nan_spin:
      if (in.kind == Kind::goe || in.kind == Kind::deck) return false;
      f[defect == Defect::nan_spin ? spin_field(in.kind) : value_field(in.kind)] =
          defect_token(defect);
      lines[t] = join_fields(f);
      break;
  }
  *content = join_lines(lines);
  return true;
}

// ---------------------------------------------------------------------------------
// Expected outcomes.

// How the first diagnostic line on standard error is checked.
const char kAnyLine[] = "<any>";    // a line whose wording is the program's own, or none
const char kSomeLine[] = "<some>";  // a line of the program's own wording, not none

struct Expect {
  int status;
  std::string message;           // exact first diagnostic line, "" = none, or kAnyLine / kSomeLine,
                                 // or "~text": a line that contains text
  bool outputs;                  // all output files exist (otherwise none)
  std::string stdout_line = "";  // a line that must appear on standard output
  std::string stderr_line = "";  // a line that must appear on standard error
};

std::string wrong_format(const Input& in) {
  if (in.kind == Kind::goe) return "Something wrong in " + in.file + "exiting ";
  return "Wrong format table " + in.file + "  ";
}

const Expect kRuns{0, "", true};
const Expect kMissing{1, "Unable to find file!!!!!!!!!", false};

// The verbose tunnelling width ends decayout_pb196a and _pb196b at the first visited
// cell without SD level density, after the output files were opened: none takes its name.
const Expect kNullLevel{1, "", false, "level density is null. calculation not possible"};

// A number defect refused: the format message, then the line naming column and token.
Expect refused_number(const Input& in, size_t field, const std::string& token, bool finite) {
  return {1, wrong_format(in), false, "",
          in.file + " line 1: column " + std::to_string(field + 1) + ": '" + token +
              (finite ? "' is not a finite number" : "' is not a number")};
}

Expect expected(const Program& p, const Input& in, Defect d) {
  const Expect wrong{1, wrong_format(in), false};
  // Indices outside the store: a message naming the file, or the line is skipped.
  const Expect outside = in.skips_outside ? kRuns : Expect{1, "~" + in.file, false};
  const bool lookup = p.name == "decayout_pb196a" || p.name == "decayout_pb196b";

  // Every table goes through the shared table input: a missing file, and a line the
  // reader cannot take (blank, too few values, not a number, the rest of an over-long
  // line read as a line of its own, binary bytes, a blank after the last newline; in the
  // GOE table "too few" is a line of four values), end the run the same way.
  if (in.kind != Kind::deck) {
    switch (d) {
      case Defect::missing: return kMissing;
      case Defect::directory:
        return {1, "Unable to read file " + in.file + ": Is a directory", false};
      case Defect::decimal_integer:
      case Defect::wrapped_integer:
      case Defect::blank_line:
      case Defect::too_few:
      case Defect::not_a_number:
      case Defect::long_line:
      case Defect::binary:
      case Defect::newline_blank_end: return wrong;
      default: break;
    }
  }

  // Every number of these tables is a whole token; every spin, and every value but the
  // action S, finite. The action S may be nan or inf (1e999 reads as inf): it is counted.
  // The ND level density of the EMwidth table (value_field) may be nan, as its writer
  // leaves it at a cell without ND minima; it may not be inf.
  if (in.kind == Kind::minima || in.kind == Kind::emwidth || in.kind == Kind::action) {
    const bool action_value = in.kind == Kind::action;
    const bool nan_allowed = action_value || in.kind == Kind::emwidth;
    switch (d) {
      case Defect::nan_spin: return refused_number(in, spin_field(in.kind), defect_token(d), true);
      case Defect::stuck_text:
      case Defect::comma_decimal:
      case Defect::letter_o:
        return refused_number(in, value_field(in.kind), defect_token(d), !action_value);
      case Defect::overflow:
        if (action_value) return expected(p, in, Defect::inf_value);
        return refused_number(in, value_field(in.kind), defect_token(d), true);
      case Defect::nan_value:
        if (nan_allowed) break;
        return refused_number(in, value_field(in.kind), "nan", true);
      case Defect::inf_value:
        if (action_value) break;
        return refused_number(in, value_field(in.kind), "inf", true);
      default: break;
    }
  }

  switch (in.kind) {
    case Kind::deck:
      switch (d) {
        case Defect::blank_line:  // a read goes on to the next line for its values
        case Defect::too_many:    // values left on a read's line are ignored
        case Defect::long_line:
        case Defect::no_final_newline:
        case Defect::newline_blank_end: return kRuns;
        case Defect::large_index:  // on standard output, before any file is written; the
                                   // limit's value on an added line on standard error
          return {1, "~nn = ", false, " Input dim (nn) exceeds the limit (NMAX), stop!"};
        case Defect::large_spin:
          return {1, "", false, " Input dim (nstep) exceeds the limit (NTRY), stop!"};
        case Defect::long_inner_mesh:  // checked before any file is created
          return {1, "", false, " Input mesh data (g2g1) exceeds the limit, stop!"};
        default:  // ends early, wrong form, not finite, nn below 1
          return {1, kSomeLine, false};
      }

    case Kind::minima:  // extra values, 501 rows, 12 minima
      // An empty table has no SD row: an EMwidth table without lines, with a warning.
      return d == Defect::empty ? Expect{0, "~" + p.outputs.front(), true} : kRuns;

    case Kind::emwidth:
      switch (d) {
        case Defect::negative_index:
        case Defect::large_index:
        case Defect::large_spin: return outside;
        case Defect::nan_value:  // x is not a number: a warning, the cell prints nan
          return lookup ? Expect{0, kSomeLine, true} : kRuns;
        case Defect::empty:
          // No SD level density at the first cell: the verbose form ends the run. The
          // curve does not use the table; the others warn of their all-zero or empty result.
          if (lookup) return kNullLevel;
          if (p.name == "decayout_curve_tb151b") return kRuns;
          return {0, "~" + p.outputs.front(), true};
        default: return kRuns;
      }

    case Kind::action:
      switch (d) {
        case Defect::negative_index:
        case Defect::large_index:
        case Defect::large_spin: return outside;
        case Defect::nan_value:  // Gamma_T and x are not a number
        case Defect::inf_value:  // Gamma_T = 0: x = -inf, clamped
          if (lookup) return {0, kSomeLine, true};
          // decayout_pb196d writes nan for a nan action (its warning is optional).
          if (p.name == "decayout_pb196d") return {0, kAnyLine, true};
          return kRuns;
        case Defect::empty:  // the converter warns of a new table of zero actions
          if (p.name == "spin_shift_tb151") return {0, "~" + in.file, true};
          return kRuns;  // the evaluators take action_spin_max from the EMwidth table
        default: return kRuns;
      }

    case Kind::goe:
      switch (d) {
        case Defect::large_index:  // a row longer than the mesh lines announce
        case Defect::large_spin:   // more rows than the mesh lines announce
          return {1, "~" + in.file, false};
        // A GOE table is whole or rejected: an empty one, one cut off anywhere, a row
        // with a value too many.
        case Defect::empty:
        case Defect::too_many:
        case Defect::no_final_newline:
        case Defect::cut_at_row:
        case Defect::cut_in_row:
        case Defect::cut_in_value: return wrong;
        case Defect::negative_index:  // every point below the mesh: clamped, with a warning
          return lookup ? Expect{0, kSomeLine, true} : kRuns;
        // log10 <P> of +inf is no probability: refused like a table that is not whole.
        // NaN is read, and the cells that read it are counted and marked.
        case Defect::inf_value: return wrong;
        case Defect::nan_value: return {0, kAnyLine, true};
        default: return kRuns;
      }
  }
  return kRuns;
}

// ---------------------------------------------------------------------------------
// Standard error: the progress lines that every run prints are not diagnostics.

bool is_number(const std::string& tok) {
  char* end = nullptr;
  std::strtod(tok.c_str(), &end);
  return end != tok.c_str() && *end == '\0';
}

bool starts_with(const std::string& s, const std::string& p) {
  return s.compare(0, p.size(), p) == 0;
}
bool ends_with(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

bool is_progress_line(const std::string& line) {
  if (starts_with(line, "Opening ")) return true;
  std::vector<std::string> f = split_fields(line);
  if (f.empty()) return false;
  bool numbers = true;
  for (const std::string& tok : f) numbers = numbers && is_number(tok);
  if (numbers) return true;  // echo of the values of a line, or of a converted cell
  // decayout_pb196a/b per cell: "exc %d spin %d " and "SD %f  action %f "
  if (f.size() == 4 && f[0] == "exc" && f[2] == "spin" && is_number(f[1]) && is_number(f[3]))
    return true;
  if (f.size() == 4 && f[0] == "SD" && f[2] == "action") return true;
  // spin_shift_tb151 and decayout_curve_tb151b
  if (ends_with(line, ".act closed ") || line == "opening new files " ||
      line == "new files opened" || line == "mmmmm")
    return true;
  // the evaluators' last line: "<program>: summary: <c> of <t> cells clamped ..."
  if (f.size() > 2 && f[1] == "summary:" && ends_with(f[0], ":")) return true;
  // the evaluators' lines before it that name the action cells no line set (these inputs
  // set only a few energies of their spin): "<program>: action cell E = ..." and
  // "<program>: and <n> more action cells set by no line"
  if (line.find(": action cell E = ") != std::string::npos ||
      line.find(" more action cells set by no line") != std::string::npos)
    return true;
  // goe_pout's deck here (nn = 3, x up to 1) reaches past the finite-size limit of nn.
  if (starts_with(line, "goe_pout: finite-size warning: ")) return true;
  return false;
}

std::string first_diagnostic(const std::string& err) {
  for (const std::string& line : testing_support::lines_of(err))
    if (!is_progress_line(line)) return line;
  return "";
}

// ---------------------------------------------------------------------------------
// The table of rows.

struct Row {
  const Program* program;
  size_t input;
  Defect defect;
  std::string content;
  Expect expect;
};

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Program& p : programs()) {
    for (size_t k = 0; k < p.inputs.size(); ++k) {
      std::vector<Defect> defects = kCommonDefects;
      for (Defect extra :
           {Defect::many_minima, Defect::long_inner_mesh, Defect::directory,
            Defect::decimal_integer, Defect::wrapped_integer, Defect::cut_at_row,
            Defect::cut_in_row, Defect::cut_in_value, Defect::stuck_text, Defect::comma_decimal,
            Defect::letter_o, Defect::overflow, Defect::nan_spin})
        defects.push_back(extra);
      for (Defect d : defects) {
        std::string content;
        if (!spoil(p.inputs[k], d, &content)) continue;
        all.push_back({&p, k, d, content, expected(p, p.inputs[k], d)});
      }
    }
  }
  return all;
}

std::string row_name(const testing::TestParamInfo<Row>& info) {
  const Row& r = info.param;
  std::string input = r.program->inputs[r.input].file;
  if (input.empty()) input = "deck";
  std::string name = r.program->name + "_" + input + "_" + defect_name(r.defect);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.program->name << " / " << r.program->inputs[r.input].file << " / "
      << defect_name(r.defect);
}

class BadInput : public testing::TestWithParam<Row> {};

// Lays out the program's inputs in `box` with the row's defect; returns the text for
// standard input (the deck of goe_pout).
std::string lay_out_inputs(Sandbox& box, const Row& row) {
  const Program& p = *row.program;
  use_environment(box, p);
  std::string stdin_text;
  for (size_t k = 0; k < p.inputs.size(); ++k) {
    const Input& in = p.inputs[k];
    std::string content = k == row.input ? row.content : join_lines(in.lines);
    if (k == row.input && row.defect == Defect::missing) continue;
    if (k == row.input && row.defect == Defect::directory) {
      EXPECT_EQ(mkdir((box.work() + "/" + in.file).c_str(), 0700), 0) << in.file;
      continue;
    }
    if (in.file.empty())
      stdin_text = content;
    else
      box.write(in.file, content);
  }
  return stdin_text;
}

TEST_P(BadInput, EndsAsDescribed) {
  const Row& row = GetParam();
  const Program& p = *row.program;
  Sandbox box;
  const std::string stdin_text = lay_out_inputs(box, row);
  RunResult r = box.run(p.name, stdin_text);
  SCOPED_TRACE("stderr:\n" + r.err.substr(0, 2000));

  EXPECT_EQ(r.status, row.expect.status);
  for (const char* report :
       {"runtime error:", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer"})
    EXPECT_EQ(r.err.find(report), std::string::npos) << report;

  const std::string diag = first_diagnostic(r.err);
  const std::string& want = row.expect.message;
  if (want == kSomeLine)
    EXPECT_NE(diag, "") << "expected a diagnostic on standard error";
  else if (want == kAnyLine)
    ;
  else if (!want.empty() && want[0] == '~')
    EXPECT_NE(diag.find(want.substr(1)), std::string::npos) << "first diagnostic: " << diag;
  else
    EXPECT_EQ(diag, want);

  if (!row.expect.stdout_line.empty()) {
    bool found = false;
    for (const std::string& line : testing_support::lines_of(r.out))
      found = found || line == row.expect.stdout_line;
    EXPECT_TRUE(found) << "standard output lacks: " << row.expect.stdout_line;
  }
  if (!row.expect.stderr_line.empty()) {
    bool found = false;
    for (const std::string& line : testing_support::lines_of(r.err))
      found = found || line == row.expect.stderr_line;
    EXPECT_TRUE(found) << "standard error lacks: " << row.expect.stderr_line;
  }

  for (const std::string& out : p.outputs) EXPECT_EQ(box.exists(out), row.expect.outputs) << out;
}

INSTANTIATE_TEST_SUITE_P(EveryProgramEveryInput, BadInput, testing::ValuesIn(rows()), row_name);

// --check on a bad input reports what the run reports (the same status, the same first
// diagnostic and last line) and writes no output, whatever the run did. A few defects
// per input, so that every program and every input is checked without doubling the
// matrix above: a missing file, a short line, an index beyond the store (nstep above
// the limit for the deck), a GOE table cut inside a row, an inner mesh beyond the limit.
class CheckOfBadInput : public testing::TestWithParam<Row> {};

TEST_P(CheckOfBadInput, ReportsAsTheRunAndWritesNothing) {
  const Row& row = GetParam();
  const Program& p = *row.program;
  Sandbox run_box, check_box;
  const RunResult run = run_box.run(p.name, lay_out_inputs(run_box, row));
  const RunResult check =
      check_box.run_with_args(p.name, {"--check"}, lay_out_inputs(check_box, row));
  SCOPED_TRACE("run's stderr:\n" + run.err.substr(0, 1500) + "\ncheck's stderr:\n" +
               check.err.substr(0, 1500));
  EXPECT_EQ(check.status, run.status);
  for (const std::string& out : p.outputs) EXPECT_FALSE(check_box.exists(out)) << out;
  // goe_pout's limit messages are on standard output, with its echo of the deck.
  if (p.name == "goe_pout") {
    EXPECT_EQ(check.out, run.out);
  }
  const std::vector<std::string> run_lines = testing_support::lines_of(run.err);
  const std::vector<std::string> check_lines = testing_support::lines_of(check.err);
  if (run.status != 0) {
    EXPECT_EQ(first_diagnostic(check.err), first_diagnostic(run.err));
    EXPECT_EQ(check_lines.empty(), run_lines.empty());
    if (!run_lines.empty() && !check_lines.empty()) {
      EXPECT_EQ(check_lines.back(), run_lines.back()) << "the last line";
    }
  } else {
    ASSERT_FALSE(check_lines.empty());
    EXPECT_EQ(check_lines.back(),
              p.name + ": check: every input reads as a run reads it; nothing written");
  }
}

std::vector<Row> check_rows() {
  std::vector<Row> some;
  for (const Row& r : rows())
    for (Defect d : {Defect::missing, Defect::too_few, Defect::large_spin, Defect::cut_in_row,
                     Defect::long_inner_mesh})
      if (r.defect == d) some.push_back(r);
  return some;
}

INSTANTIATE_TEST_SUITE_P(EveryProgramEveryInput, CheckOfBadInput, testing::ValuesIn(check_rows()),
                         row_name);

// Lays out the program's well-formed inputs in `box`; returns the text for standard input.
std::string lay_out_well_formed(Sandbox& box, const Program& p) {
  use_environment(box, p);
  std::string stdin_text;
  for (const Input& in : p.inputs) {
    if (in.file.empty())
      stdin_text = join_lines(in.lines);
    else
      box.write(in.file, join_lines(in.lines));
  }
  return stdin_text;
}

// The well-formed inputs themselves run clean: every row spoils exactly one thing.
TEST(BadInputBase, WellFormedInputsRunClean) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    Sandbox box;
    const std::string stdin_text = lay_out_well_formed(box, p);
    RunResult r = box.run(p.name, stdin_text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_diagnostic(r.err), "") << r.err.substr(0, 2000);
    for (const std::string& out : p.outputs) EXPECT_TRUE(box.exists(out)) << out;
  }
}

// --check on the well-formed inputs: status 0, the line saying so last, nothing on
// standard output but goe_pout's echo of the deck, and no file written.
TEST(BadInputBase, CheckOfWellFormedInputsPassesAndWritesNothing) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    Sandbox box;
    const std::string stdin_text = lay_out_well_formed(box, p);
    RunResult r = box.run_with_args(p.name, {"--check"}, stdin_text);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    const std::vector<std::string> lines = testing_support::lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              p.name + ": check: every input reads as a run reads it; nothing written");
    EXPECT_EQ(r.out, p.name == "goe_pout" ? "  nstep =  2 nn =  3\n" : "");
    for (const std::string& out : p.outputs) EXPECT_FALSE(box.exists(out)) << out;
  }
}

}  // namespace

namespace {

// An output file that cannot be created (a directory stands under its name): a message
// naming it on standard error and exit status 1, after well-formed inputs.
class BlockedOutput : public testing::TestWithParam<const Program*> {};

TEST_P(BlockedOutput, EndsWithAMessageNamingTheFile) {
  const Program& p = *GetParam();
  Sandbox box;
  const std::string stdin_text = lay_out_well_formed(box, p);
  const std::string& blocked = p.outputs.front();
  ASSERT_EQ(mkdir((box.work() + "/" + blocked).c_str(), 0700), 0);
  RunResult r = box.run(p.name, stdin_text);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(first_diagnostic(r.err).find(blocked), std::string::npos) << r.err.substr(0, 2000);
  for (const char* report : {"runtime error:", "AddressSanitizer", "LeakSanitizer"})
    EXPECT_EQ(r.err.find(report), std::string::npos) << report;
}

std::vector<const Program*> all_programs() {
  std::vector<const Program*> v;
  for (const Program& p : programs()) v.push_back(&p);
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, BlockedOutput, testing::ValuesIn(all_programs()),
                         [](const testing::TestParamInfo<const Program*>& param_info) {
                           return param_info.param->name;
                         });

}  // namespace

namespace {

// Outcome of a run that may stop itself: exited (status), stopped by a signal, or still
// running when the time limit came.
struct WatchedRun {
  enum { exited, stopped, running, killed } how = running;
  int status = -1;
  std::string err;
};

// Runs build/bin/<program> in `box` with `input` on standard input, in a session of its
// own (no controlling terminal, so a pause cannot ask on the developer's terminal), for at
// most `limit_s` seconds; a stopped or still running child is killed afterwards.
WatchedRun run_watched(const Sandbox& box, const std::string& program, const std::string& input,
                       int limit_s) {
  box.write("../.stdin", input);
  const std::string in = box.root() + "/.stdin", err = box.root() + "/.stderr",
                    out = box.root() + "/.stdout", path = testing_support::program_path(program);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(box.work().c_str()) != 0) _exit(127);
    if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      _exit(127);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  WatchedRun r;
  int st = 0;
  for (int waited_ms = 0; waited_ms < limit_s * 1000; waited_ms += 20) {
    pid_t w = waitpid(pid, &st, WUNTRACED | WNOHANG);
    if (w == pid) {
      if (WIFSTOPPED(st))
        r.how = WatchedRun::stopped;
      else if (WIFEXITED(st))
        r.how = WatchedRun::exited, r.status = WEXITSTATUS(st);
      else
        r.how = WatchedRun::killed;
      break;
    }
    usleep(20000);
  }
  if (r.how == WatchedRun::stopped || r.how == WatchedRun::running) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  r.err = box.read("../.stderr");
  return r;
}

// Outer points far beyond any physical mesh: x = 40 makes Gdown/D = 10^x and the
// coupling infinite in single precision, and such a realisation's QL iteration pauses
// for the operator and, resumed, never ends. Every x up to the largest finite one
// (38.53) converges, so the deck is refused at once, before any pause or file, instead
// of stopping for an operator who could only end it.
TEST(GoeDeck, OverflowingCouplingIsRefusedBeforeAnyPause) {
  Sandbox box;
  WatchedRun r = run_watched(box, "goe_pout", "3 4\n30 40 5\n0 0 1\n0 0 0 1 0 0\n", 30);
  EXPECT_EQ(r.how, WatchedRun::exited) << "0 exited, 1 stopped, 2 still running, 3 killed";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("goe_pout: the outer point x = 40"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("too many iterations"), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_FALSE(box.exists("fort.13"));
}

}  // namespace

namespace {

// Every program of the build has its rows here: one added to the build and forgotten in
// this table fails.
TEST(ProgramList, EveryBuiltProgramHasRows) {
  testing_support::expect_rows_for_every_built_program(
      SD_PROGRAM_LIST,
      [](const std::string& name) {
        bool found = false;
        for (const Program& p : programs()) found = found || p.name == name;
        return found;
      },
      "bad-input");
}

}  // namespace
