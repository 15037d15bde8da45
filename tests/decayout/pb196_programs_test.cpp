// End-to-end runs of decayout_pb196a, decayout_pb196b and decayout_pb196d in a sandbox.
// The a and b programs read the GOE table that GOE_TABLE_PATH names, a file in the
// sandbox's parent directory.
// Expected values are derived by hand: with action 0 and rho_SD = 1,
//   Gamma_T = (0.5 / 3.1415927) / 2 = 0.0795774700,  x = log10(Gamma_T) = -1.099210,
// so on an ff mesh from -5 in steps of 1 the point lies in row 3; with Gamma_S = Gamma_N
// y = 0, column (0 + 3.5) / 0.5 = 7 of an sf mesh from -3.5 in steps of 0.5.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

// It names one program and its files: relative names are resolved in the sandbox, those starting
// "../" in its parent.
struct Program {
  const char* binary;
  const char* emwidth;
  const char* action;
  const char* table;
  // This is the per-cell detail file, which the a and b programs write and d does not.
  const char* detail;  // nullptr: none
};
const Program kA{"decayout_pb196a", "pb196_confa_EMwidth", "../pb196a_action.act", "pouta_11.table",
                 "pout_GOE_confa_allinfo_newcalc_11"};
const Program kB{"decayout_pb196b", "pb196_confb_EMwidth", "../pb196b_action.act", "poutb_11.table",
                 "pout_GOE_confb_allinfo_newcalc_11"};
// d reads its action table inside the sandbox, while a and b read theirs from the parent
// directory.
const Program kD{"decayout_pb196d", "pb196_confd_EMwidth", "pb196d_action.act",
                 "pb196d_cr1_cm2.dat", nullptr};

// One EMwidth line in the writer's layout.
std::string em_line(double spin, int exc, double e2nd, double e1nd, double sum, double e2sd,
                    const char* lev_nd, double lev_sd) {
  // lev_nd is passed as text so that a test can write the "-nan" a writer's 0/0 produces.
  char buf[256];
  std::snprintf(buf, sizeof buf, " %f  %d  %12.10f  %12.10f  %12.10f  %f  %s  %f\n", spin, exc,
                e2nd, e1nd, sum, e2sd, lev_nd, lev_sd);
  return buf;
}

// Spins 0 .. max_spin, 26 energies each: Gamma_N = Gamma_S = rho_ND = rho_SD = 1.
std::string uniform_emwidth(int max_spin) {
  // Spins are written from the highest down, so the last line carries spin 0. The energies 0, 200,
  // ..., 5000 give 26 cells per spin, the 26 columns of each output row.
  std::string t;
  for (int s = max_spin; s >= 0; --s)
    for (int e = 0; e <= 5000; e += 200) t += em_line(s, e, 0.25, 0.75, 1.0, 1.0, "1.000000", 1.0);
  return t;
}

// ff mesh -5 .. -1 step 1, sf mesh -3.5 .. 1.5 step 0.5; five rows of eleven values, all -1
// except cell [3][7] = -0.5 (10^-0.5 = 0.316228) and row 4 = -2 (0.010000).
std::string goe_table() {
  // Both mesh lines go first, then for each row a header line followed by its eleven values.
  std::string t = "  -5.00000 -1.00000  1.00000\n  -3.50000  1.50000  0.50000\n";
  for (int r = 0; r < 5; ++r) {
    t += "     -5.00000  0.10000E-04\n";
    for (int c = 0; c < 11; ++c) {
      const char* v = r == 4 ? " -2.00000" : (r == 3 && c == 7 ? " -0.50000" : " -1.00000");
      t += v;
      // A line is broken after every fifth value and after the last, giving lines of 5, 5 and 1
      // values.
      t += (c % 5 == 4 || c == 10) ? "\n" : "";
    }
  }
  return t;
}

// Names the sandbox's GOE table to the programs (GOE_TABLE_PATH) and returns its path.
std::string goe_path(Sandbox& box) {
  // write_goe writes "../p.out" relative to the sandbox's own writes, and this path must name that
  // same file.
  const std::string path = box.root() + "/p.out";
  // Called on its own, as in the MissingGoe case, it names a file that was never written.
  box.set_env("GOE_TABLE_PATH", path);
  return path;
}

// Writes the sandbox's GOE table and names it to the programs.
std::string write_goe(Sandbox& box, const std::string& text) {
  box.write("../p.out", text);
  return goe_path(box);
}

// One output-table line holds the label, then 26 copies of value, each as " value  ". For example,
// row(0, "nan") starts " 0  nan  ", and a following " 0.010000  " gives the three spaces seen in
// the expected text.
std::string row(int label, const std::string& value) {
  std::string r = " " + std::to_string(label) + " ";
  for (int k = 0; k < 26; ++k) r += " " + value + "  ";
  return r + "\n";
}

// These are zero rows labelled first, first + 2, ... up to 61; for first = 63 the loop adds
// nothing.
std::string filler_rows(int first) {
  std::string r;
  for (int s = first; s <= 61; s += 2) r += row(s, "0.00000");
  return r;
}

struct RowCase {
  const char* name;
  const Program* program;
  int spin_max;
  // This is the label of the last computed row; labels step by 2 from 0.
  int last_label;     // computed rows are labelled 0, 2, ..., last_label
  int first_filler;   // filler rows first_filler, +2, ... <= 61
  const char* value;  // every computed cell
};

class RowLayout : public ::testing::TestWithParam<RowCase> {};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// For A40 the expected table holds computed rows 0 .. 40, then filler rows 40 .. 60, so label 40
// appears in both. For B40 the computed rows end at 38 and filler starts at 41.
TEST_P(RowLayout, ComputedRowsThenFillerRows) {
  const RowCase& c = GetParam();
  const Program& p = *c.program;
  Sandbox box;
  // The EMwidth table holds one spin more than the action table, so the rows written follow the
  // action table's spin and the program.
  box.write(p.emwidth, uniform_emwidth(c.spin_max + 1));
  // The action line's second field is the maximum spin, and its action is 0, matching the
  // hand-derived x in the header.
  box.write(p.action, "0.0  " + std::to_string(c.spin_max) + "  0.0\n");
  write_goe(box, goe_table());
  RunResult r = box.run(p.binary);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 500);
  std::string expect;
  for (int l = 0; l <= c.last_label; l += 2) expect += row(l, c.value);
  expect += filler_rows(c.first_filler);
  EXPECT_EQ(box.read(p.table), expect);
  if (p.detail) {
    std::vector<std::string> d = lines_of(box.read(p.detail));
    // There is one detail line per computed cell: 26 for each computed row. A40, for example, has
    // 21 rows, so 546 lines.
    ASSERT_EQ(d.size(), static_cast<size_t>(26 * (c.last_label / 2 + 1)));
    // Program b's first detail line is for spin 1 and a's for spin 0. p.binary is compared by
    // pointer, which works because p is kA or kB itself.
    int first_spin = p.binary == kB.binary ? 1 : 0;
    // The fields are spin, exc, x = log10(Gamma_T), y = 0, pout = 10^-0.5 from cell [3][7], then
    // row 3 and column 7.
    EXPECT_EQ(d[0], std::to_string(first_spin) + "   0  -1.099210   0.000000   0.316228   3   7");
    EXPECT_EQ(d[1], std::to_string(first_spin) + "   2  -1.099210   0.000000   0.316228   3   7");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, RowLayout,
                         ::testing::ValuesIn(std::vector<RowCase>{
                             {"A40", &kA, 40, 40, 40, "0.316228"},
                             {"A41", &kA, 41, 40, 41, "0.316228"},
                             {"A61", &kA, 61, 60, 61, "0.316228"},
                             {"A62", &kA, 62, 62, 63, "0.316228"},
                             {"B41", &kB, 41, 40, 42, "0.316228"},
                             {"B40", &kB, 40, 38, 41, "0.316228"},
                             // sqrt((pi/2) Gamma_T) = sqrt(0.125) = 0.353553
                             {"D41", &kD, 41, 40, 42, "0.353553"},
                             {"D40", &kD, 40, 38, 41, "0.353553"},
                         }),
                         [](const ::testing::TestParamInfo<RowCase>& i) {
                           return std::string(i.param.name);
                         });

// Program a echoes each EMwidth line and each action line on standard output, then one line per
// cell of a 101 by 71 matrix, with i 0 .. 100 and j 0 .. 70, before the cell results.
TEST(GoeEvaluator, EchoLinesAndMatrixDump) {
  Sandbox box;
  box.write("pb196_confa_EMwidth", em_line(0, 0, 0.25, 0.75, 1.0, 2.0, "3.000000", 4.0) +
                                       em_line(0, 1250, 0.25, 0.75, 1.0, 1.0, "1.000000", 1.0));
  // The first action line sets exc 2 (1.25 MeV at 100 keV steps, as in the decayout tests) to spin
  // 10 and action 3.25, and the second sets exc 0.
  box.write("../pb196a_action.act", "0.2  10.5  3.25\n0.0  0  0.0\n");
  const std::string goe_file = write_goe(box, goe_table());
  RunResult r = box.run(kA.binary);
  ASSERT_EQ(r.status, 1);  // cell exc 2 of spin 0 was never filled: rho_SD = 0
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_GE(out.size(), 4u + 101 * 71);
  EXPECT_EQ(out[0], "spin 0 exc 0 0   0  1.000000    2.000000   3.000000   4.000000 ");
  EXPECT_EQ(out[1], "spin 0 exc 1250 0   12  1.000000    1.000000   1.000000   1.000000 ");
  EXPECT_EQ(out[2], "exc 2  spin 10  act 3.250000 ");
  EXPECT_EQ(out[3], "exc 0  spin 0  act 0.000000 ");
  EXPECT_EQ(out[4], "i 0  j 0 matrix -1.000000");
  // The entry 4 + 3 * 71 + 7 is i 3, j 7, the -0.5 cell of goe_table().
  EXPECT_EQ(out[4 + 3 * 71 + 7], "i 3  j 7 matrix -0.500000");
  // Matrix entries beyond the rows read print as 0.
  EXPECT_EQ(out[4 + 101 * 71 - 1], "i 100  j 70 matrix 0.000000");
  // x = log10(Gamma_T 3) with Gamma_T = 0.25 / 3.1415927 / 4; y = log10(2)
  EXPECT_EQ(out[4 + 101 * 71], "gammat =0.019894  lev=4.000000  act=0.000000 ");
  // Here exc 2 of spin 0 has zero level density, so the run reports it and ends with status 1.
  EXPECT_EQ(out[4 + 101 * 71 + 1], "lev=0.000000  act=0.000000 ");
  EXPECT_EQ(out[4 + 101 * 71 + 2], "level density is null. calculation not possible");
  // Standard error starts with each file announced and each action line echoed as read, then the
  // GOE table's path.
  const std::string opening =
      "Opening pb196_confa_EMwidth\nOpening ../pb196a_action.act\n"
      "0.200000 10.500000 3.250000 \n0.000000 0.000000 0.000000 \n"
      "Opening " +
      goe_file + "\n";
  EXPECT_EQ(r.err.substr(0, opening.size()), opening);
  EXPECT_NE(r.err.find("exc 0 spin 0 \nSD 4.000000  action 0.000000 \nexc 2 spin 0 \n"),
            std::string::npos);
  // The run failed: neither file takes its name.
  EXPECT_FALSE(box.exists(kA.table));
  EXPECT_FALSE(box.exists(kA.detail));
}

TEST(GoeEvaluator, OutsidePointsClampNotANumberAndZeroSdWidth) {
  Sandbox box;
  std::string em;
  for (int e = 0; e <= 5000; e += 200) {
    if (e == 0)  // a spin without ND minima: the writer's 0/0
      em += em_line(0, e, 0, 0, 0, 1.0, "-nan", 1.0);
    else if (e == 200)  // x = log10(Gamma_T 1e9) = 7.900790: row 12, only rows 0..4 read
      em += em_line(0, e, 0.25, 0.75, 1.0, 1.0, "1000000000.000000", 1.0);
    else if (e == 400)
      em += em_line(0, e, 0.25, 0.75, 1.0, 0.0, "1.000000", 1.0);
    else
      em += em_line(0, e, 0.25, 0.75, 1.0, 1.0, "1.000000", 1.0);
  }
  box.write("pb196_confa_EMwidth", em);
  box.write("../pb196a_action.act", "0.0  0  0.0\n");
  const std::string goe_file = write_goe(box, goe_table());
  RunResult r = box.run(kA.binary);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 300);
  // exc 0 (NaN density) prints nan, and exc 200 clamps to row 4, giving 10^-2 = 0.010000. exc 400
  // has Gamma_S = 0 and gives 1.000000, and every other cell reads [3][7].
  std::string expect = " 0  nan   0.010000   1.000000  ";
  for (int k = 3; k < 26; ++k) expect += " 0.316228  ";
  // Only label 0 is computed for spin 0, so filler rows start at 0.
  expect += "\n" + filler_rows(0);
  EXPECT_EQ(box.read(kA.table), expect);
  std::vector<std::string> d = lines_of(box.read(kA.detail));
  ASSERT_EQ(d.size(), 24u);  // no line for the NaN cell nor for Gamma_S = 0
  // The clamped cell is listed with its true x, 7.900790, but reads row 4, the last row read.
  EXPECT_EQ(d[0], "0   2  7.900790   0.000000   0.010000   4   7");
  EXPECT_NE(r.out.find("evaluation not possible\n"), std::string::npos);
  // One warning line each for the NaN cell and the clamped cell, the latter naming the table.
  std::vector<std::string> warnings;
  // rfind with position 0 keeps only the lines that start with "spin 0 exc".
  for (const std::string& l : lines_of(r.err))
    if (l.rfind("spin 0 exc", 0) == 0) warnings.push_back(l);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("exc 0"), std::string::npos);
  EXPECT_NE(warnings[1].find("exc 2"), std::string::npos);
  EXPECT_NE(warnings[1].find(goe_file), std::string::npos);
}

struct ErrorCase {
  const char* name;
  const char* emwidth;  // nullptr: file absent
  const char* action;
  const char* goe;
  const char* message;  // expected in standard error
};

class InputErrors : public ::testing::TestWithParam<ErrorCase> {};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// This is one EMwidth line with spin 0, exc 0 and all six values 1.
const char kEm[] = " 0.000000  0  1.0  1.0  1.0  1.0  1.0  1.0\n";
const char kAct[] = "0.0  0  0.0\n";
// These are the mesh lines, one row header and eleven values over three lines: exactly one
// complete row.
const char kGoe[] =
    "  -5.0  5.0  1.0\n  -3.5  1.5  0.5\n  -5.0  1e-5\n -1 -1 -1 -1 -1\n -1 -1 -1 -1 -1\n -1\n";

TEST_P(InputErrors, EndWithStatusOneAndNoOutputFile) {
  const ErrorCase& c = GetParam();
  Sandbox box;
  if (c.emwidth) box.write("pb196_confa_EMwidth", c.emwidth);
  if (c.action) box.write("../pb196a_action.act", c.action);
  // Without GOE text, GOE_TABLE_PATH still names the sandbox path, but no file is there.
  const std::string goe_file = c.goe ? write_goe(box, c.goe) : goe_path(box);
  RunResult r = box.run(kA.binary);
  EXPECT_EQ(r.status, 1);
  std::string msg = c.message;
  // "GOE" in a message stands for the table's path and is replaced by it; only the first
  // occurrence is replaced.
  size_t at = msg.find("GOE");
  if (at != std::string::npos) msg.replace(at, 3, goe_file);
  EXPECT_NE(r.err.find(msg), std::string::npos) << r.err;
  EXPECT_FALSE(box.exists(kA.table));
  EXPECT_FALSE(box.exists(kA.detail));
}

// The mesh lines and header are followed by 41 lines of five values plus one more, 206 values in a
// single row.
std::string long_goe_row() {
  std::string t = "  -5.0  5.0  1.0\n  -3.5  1.5  0.5\n  -5.0  1e-5\n";
  for (int l = 0; l < 41; ++l) t += " -1 -1 -1 -1 -1\n";  // 205 values > 200 columns
  return t + " -1\n";
}
const std::string kLongRow = long_goe_row();

INSTANTIATE_TEST_SUITE_P(
    Cases, InputErrors,
    ::testing::ValuesIn(std::vector<ErrorCase>{
        {"MissingEmwidth", nullptr, kAct, kGoe, "Unable to find file!!!!!!!!!\n"},
        {"MissingAction", kEm, nullptr, kGoe,
         "Opening pb196_confa_EMwidth\nUnable to find file!!!!!!!!!\n"},
        {"MissingGoe", kEm, kAct, nullptr, "Unable to find file!!!!!!!!!\n"},
        {"BlankEmwidthLine", " 0.000000  0  1  1  1  1  1  1\n\n", kAct, kGoe,
         "Wrong format table pb196_confa_EMwidth  \n"},
        {"BlankAfterLastNewline", kEm, "0.0  0  0.0\n ", kGoe,
         "Wrong format table ../pb196a_action.act  \n"},
        {"BlankGoeLine", kEm, kAct, "  -5.0  5.0  1.0\n\n", "Something wrong in GOEexiting \n"},
        {"FourValueGoeLine", kEm, kAct, "  -5.0  5.0  1.0\n 1 2 3 4\n",
         "Something wrong in GOEexiting \n"},
        {"EmwidthSpinOver199", " 200.000000  0  1  1  1  1  1  1\n", kAct, kGoe,
         "pb196_confa_EMwidth"},
        {"NegativeActionEnergy", kEm, "-0.1  0  0.0\n", kGoe, "../pb196a_action.act"},
        {"GoeRowOverStore", kEm, kAct, kLongRow.c_str(), "GOE"},
        {"BothTablesEmpty", "", "", kGoe, "pb196_confa_EMwidth"},
    }),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// The d program uses the closed formula and reads no GOE table, so only the EMwidth and action
// tables are written.
TEST(ClosedFormula, CapUnfilledAndDegenerateCells) {
  Sandbox box;
  std::string em;
  em += em_line(1, 0, 0.25, 0.5, 1.0, 1.0, "23.120000", 1.0);  // 1.7 before the cap
  // exc 200 never filled
  em += em_line(1, 400, 0.25, 0.5, 1.0, 1.0, "2.000000", 0.0);   // rho_SD = 0
  em += em_line(1, 600, 0.0, 0.0, 0.0, 1.0, "-nan", 1.0);        // no ND minima
  em += em_line(1, 800, 0.25, 0.5, -1.0, 1.0, "2.000000", 1.0);  // Gamma_N < 0
  em += em_line(1, 1000, 0.25, 0.5, 1.0, 0.0, "2.000000", 1.0);  // Gamma_S = 0
  box.write("pb196_confd_EMwidth", em);
  box.write("pb196d_action.act", "0.0  1  0.0\n");
  RunResult r = box.run("decayout_pb196d");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "Opening pb196_confd_EMwidth\nOpening pb196d_action.act\n"
            "spin 1 exc 800: negative argument -0.250000 of the square root, "
            "pout not a number\n"
            // The action table sets only 0 MeV: the first ten cells without a line are
            // named, the other 15 counted.
            "decayout_pb196d: action cell E = 0.2 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 0.4 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 0.6 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 0.8 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 1 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 1.2 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 1.4 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 1.6 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 1.8 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: action cell E = 2 MeV, spin 1: set by no line of the action "
            "table (S = 0 used)\n"
            "decayout_pb196d: and 15 more action cells set by no line\n"
            "decayout_pb196d: summary: 0 of 26 cells clamped to the GOE mesh edge, 25 "
            "action cells in the visited range set by no line (S = 0 used), 1 NaN "
            "cells\n");
  // Gamma_T 1e6 = 0.25 / 3.1415927 1e6 = 79577.470370; sum_ND = 0.25 + 0.5; at exc 800
  // (pi/2) Gamma_T rho_ND Gamma_N / Gamma_S = (1/8) 2 (-1) = -0.25
  EXPECT_EQ(r.out,
            "spin   exc   Gamma_t   lev_ND    sum_ND    E2_SD  ===>  pout \n"
            "1   0   79577.470370  23.120000  0.750000  1.000000 ==> 1.700000 \n"
            "level density is null. calculation not possible\n"
            "1   400   0.000000  2.000000  0.750000  1.000000 ==> 0.000000 \n"
            "1   800   79577.470370  2.000000  0.750000  1.000000 ==> -nan \n"
            "1   1000   79577.470370  2.000000  0.750000  0.000000 ==> 1.000000 \n");
  // exc 0 is capped from 1.7 to 1.000000, and the unfilled, zero-density and no-minima cells print
  // 0.000000. exc 800 prints -nan and exc 1000 prints 1.000000. The remaining 20 cells were never
  // filled, so they are 0.
  std::string expect = " 0  1.000000   0.000000   0.000000   0.000000   -nan   1.000000  ";
  for (int k = 6; k < 26; ++k) expect += " 0.000000  ";
  // The single computed row is labelled 0, so filler rows start at label 2.
  EXPECT_EQ(box.read(kD.table), expect + "\n" + filler_rows(2));
}

}  // namespace

namespace {

// Where decayout_pb196a and decayout_pb196b take their GOE table from: GOE_TABLE_PATH when
// it is set and not empty, otherwise the path they were built with.
enum class GoeVariable { names_the_table, names_a_missing_file, empty, unset };

struct GoePathCase {
  const char* name;
  const Program* program;
  // It sets how GOE_TABLE_PATH appears to the run: naming the table, naming a missing file, empty,
  // or removed.
  GoeVariable variable;
};

void PrintTo(const GoePathCase& c, std::ostream* os) { *os << c.name; }

class GoeTablePath : public ::testing::TestWithParam<GoePathCase> {};

TEST_P(GoeTablePath, VariableOrBuildTimePath) {
  const GoePathCase& c = GetParam();
  const Program& p = *c.program;
  // BUILD_GOE_TABLE_PATH is the path compiled into the programs, read when the variable is empty
  // or unset.
  const std::string build_time = BUILD_GOE_TABLE_PATH;
  Sandbox box;
  box.write(p.emwidth, uniform_emwidth(2));
  box.write(p.action, "0.0  1  0.0\n");
  const std::string goe_file = write_goe(box, goe_table());  // sets GOE_TABLE_PATH
  // Its directory does not exist, so the open must fail.
  const std::string missing = box.root() + "/no_such_dir/p.out";
  switch (c.variable) {
    case GoeVariable::names_the_table: break;
    case GoeVariable::names_a_missing_file: box.set_env("GOE_TABLE_PATH", missing); break;
    case GoeVariable::empty: box.set_env("GOE_TABLE_PATH", ""); break;
    // std::nullopt removes the variable from the run's environment instead of setting it.
    case GoeVariable::unset: box.set_env("GOE_TABLE_PATH", std::nullopt); break;
  }
  // The test's own environment names the sandbox's table: a run without the variable
  // must have had it removed, not merely not set.
  ASSERT_EQ(setenv("GOE_TABLE_PATH", goe_file.c_str(), 1), 0);
  RunResult r = box.run(p.binary);
  // The test's own environment is restored so that later tests do not inherit the variable.
  unsetenv("GOE_TABLE_PATH");
  switch (c.variable) {
    case GoeVariable::names_the_table:
      EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
      EXPECT_NE(r.err.find("\nOpening " + goe_file + "\n"), std::string::npos) << r.err;
      EXPECT_TRUE(box.exists(p.table));
      break;
    case GoeVariable::names_a_missing_file:
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(
          testing_support::ends_with_report(r.err, "Unable to find file!!!!!!!!!\n", missing))
          << r.err;
      // The report carries the system's error text for the path and, on the next line checked,
      // says the path came from GOE_TABLE_PATH.
      EXPECT_NE(r.err.find(missing + ": No such file or directory\n"), std::string::npos);
      // and where the path comes from
      EXPECT_NE(r.err.find(missing + ": the GOE table: the environment variable GOE_TABLE_PATH "
                                     "sets its path\n"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(box.exists(p.table));
      EXPECT_FALSE(box.exists(p.detail));
      break;
    case GoeVariable::empty:
    case GoeVariable::unset:
      // The build-time path is read (announced, or reported missing), the sandbox's never.
      EXPECT_TRUE(r.err.find("\nOpening " + build_time + "\n") != std::string::npos ||
                  r.err.find("Unable to find file!!!!!!!!!\n" + build_time + ": ") !=
                      std::string::npos)
          << r.err.substr(0, 500);
      // The sandbox's table path must appear nowhere, which shows the variable was really ignored.
      EXPECT_EQ(r.err.find(goe_file), std::string::npos) << r.err.substr(0, 500);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, GoeTablePath,
                         ::testing::ValuesIn(std::vector<GoePathCase>{
                             {"A_Set", &kA, GoeVariable::names_the_table},
                             {"A_Missing", &kA, GoeVariable::names_a_missing_file},
                             {"A_Empty", &kA, GoeVariable::empty},
                             {"A_Unset", &kA, GoeVariable::unset},
                             {"B_Set", &kB, GoeVariable::names_the_table},
                             {"B_Missing", &kB, GoeVariable::names_a_missing_file},
                             {"B_Empty", &kB, GoeVariable::empty},
                             {"B_Unset", &kB, GoeVariable::unset},
                         }),
                         [](const ::testing::TestParamInfo<GoePathCase>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
