// decayout_curve_tb151b run end to end. Expected curve lines are derived by hand: GOE
// entries are written with two decimals so that "%f" shows them exactly, and the ff values
// i * ff_step + ff_low differ from the decimal (i - 50) / 10 by far less than the sixth
// decimal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

const char kProgram[] = "decayout_curve_tb151b";
const char kCurve[] = "pout_GOE_plot_fig2_confd_newf.txt";
const char kEmwidth[] = " 10.000000  1250  1.0  2.0  3.0  4.0  5.0  6.0\n";
const char kAction[] = "0.2  10.5  3.25\n";

// Text of entry (row r, column c): -r.cc, e.g. -12.38.
std::string entry(int r, int c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "-%d.%02d", r, c);
  return buf;
}

// A GOE table as goe_pout writes it: two mesh lines, then per row a two-value header
// and the row's values five to a line, closed by a line of one value.
std::string goe_table(const char* ff_mesh, const char* sf_mesh, const std::vector<int>& lengths) {
  std::string t = std::string(ff_mesh) + "\n" + sf_mesh + "\n";
  for (size_t r = 0; r < lengths.size(); ++r) {
    t += "    -5.00000  0.10000E-04\n";
    for (int c = 0; c < lengths[r]; ++c) {
      t += " " + entry(static_cast<int>(r), c);
      if ((c + 1) % 5 == 0 || c + 1 == lengths[r]) t += "\n";
    }
  }
  return t;
}

// "%f" of the decimal k / 10, written from its digits.
std::string tenths(int k) {
  int a = std::abs(k);
  return std::string(k < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10) +
         "00000";
}

class Curve : public ::testing::Test {
 protected:
  void SetUp() override {
    box.write("tb151_confb_EMwidth_zerofixed", kEmwidth);
    box.write("tb151b_action.act", kAction);
  }
  Sandbox box;
};

// The example deck's meshes: ff -5 .. 5 step 0.1 (101 rows), sf -3.5 .. 3.5 step 0.1 (71
// columns). Only j = 38 (sf = 0.3) lies inside (0.29, 0.31).
TEST_F(Curve, ExampleMeshSelectsColumn38) {
  box.write("p_tb151.out", goe_table("  -5.00000  5.00000  0.10000", "  -3.50000  3.50000  0.10000",
                                     std::vector<int>(101, 71)));
  RunResult r = box.run(kProgram);
  ASSERT_EQ(r.status, 0) << r.err;

  std::string expected = "G/level  Pout\n";
  for (int i = 0; i < 1000; ++i) {
    std::string value = i <= 100 ? entry(i, 38) + "0000" : "0.000000";
    expected += tenths(i - 50) + "  " + value + " \n";
  }
  EXPECT_EQ(box.read(kCurve), expected);

  std::vector<std::string> out = lines_of(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "ff -5.000000  step 0.100000  sf -3.500000 step 0.100000");
  EXPECT_EQ(std::count_if(out.begin(), out.end(),
                          [](const std::string& l) { return l.rfind("j= ", 0) == 0; }),
            1000);
  // Column 38 and its block follow each other on standard output.
  auto at = std::find(out.begin(), out.end(), "j= 38 sf= 0.300000 ");
  ASSERT_NE(at, out.end());
  EXPECT_EQ(*(at + 1), "i 0 ff -5.000000 ");
  EXPECT_EQ(*(at + 2), "-5.000000  -0.380000 ");
  EXPECT_EQ(*(at + 3), "i 1 ff -4.900000 ");
  EXPECT_EQ(*(at + 2001), "j= 39 sf= 0.400000 ");
  EXPECT_EQ(r.err,
            "Opening tb151_confb_EMwidth_zerofixed\nOpening tb151b_action.act\n"
            "Opening p_tb151.out\nmmmmm\n"
            "decayout_curve_tb151b: summary: 0 of 101 cells clamped to the GOE mesh edge, 0 "
            "action cells in the visited range set by no line (S = 0 used), 0 NaN cells\n");
}

// Two columns inside the window give two blocks back to back; rows past the table's
// mesh print 0.
TEST_F(Curve, TwoColumnsInTheWindowGiveTwoBlocks) {
  // sf = 0.295 (j = 0), 0.305 (j = 1), 0.315 (j = 2); ff = 1.0 + 0.5 i, exact in binary.
  box.write("p_tb151.out",
            goe_table("  1.00000  2.00000  0.50000", "  0.29500  0.31500  0.01000", {3, 3, 3}));
  RunResult r = box.run(kProgram);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected = "G/level  Pout\n";
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 1000; ++i) {
      std::string ff = std::to_string((i + 2) / 2) + (i % 2 ? ".500000" : ".000000");
      expected += ff + "  " + (i < 3 ? entry(i, j) + "0000" : "0.000000") + " \n";
    }
  }
  EXPECT_EQ(box.read(kCurve), expected);
  EXPECT_EQ(r.err.substr(r.err.find("mmmmm")),
            "mmmmm\nmmmmm\n"
            "decayout_curve_tb151b: summary: 0 of 6 cells clamped to the GOE mesh edge, 0 "
            "action cells in the visited range set by no line (S = 0 used), 0 NaN cells\n");
}

// A column whose sf is exactly a window edge is not selected: the file holds its header
// only and all 1000 columns are still listed.
class CurveEdge : public Curve, public ::testing::WithParamInterface<const char*> {};

TEST_P(CurveEdge, EdgeColumnIsNotSelected) {
  box.write("p_tb151.out", goe_table("  -5.00000 -4.90000  0.10000", GetParam(), {6, 6}));
  RunResult r = box.run(kProgram);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read(kCurve), "G/level  Pout\n");
  EXPECT_EQ(r.err.find("mmmmm"), std::string::npos);
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 1001u);
  EXPECT_EQ(out[1].substr(0, 9), "j= 0 sf= ");
}

// sf = 0 * 1.0 + sf_low is the edge itself.
INSTANTIATE_TEST_SUITE_P(Window, CurveEdge,
                         ::testing::Values("  0.29  5.29  1.0", "  0.31  5.31  1.0"));

// Lines outside the 1000 x 1000 stores of the EMwidth and action tables are left out:
// nothing reads those stores.
TEST_F(Curve, EmwidthAndActionLinesOutsideTheStoresAreSkipped) {
  box.write("tb151_confb_EMwidth_zerofixed",
            std::string(kEmwidth) +
                " 10.0  100000  1 2 3 4 5 6\n 1000.0  0  1 2 3 4 5 6\n"
                " -1.0  0  1 2 3 4 5 6\n");
  box.write("tb151b_action.act", std::string(kAction) +
                                     "1.0  10.5  1.0\n2.5  1.0  1.0\n"
                                     "0.1  -1.0  1.0\n0.1  1000.5  1.0\n");
  box.write("p_tb151.out",
            goe_table("  1.00000  2.00000  0.50000", "  0.29500  0.31500  0.01000", {3, 3, 3}));
  RunResult r = box.run(kProgram);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(box.read(kCurve)).size(), 2001u);
}

struct Failure {
  const char* label;
  const char* file;  // input to replace (nullptr content: to leave out)
  std::string content;
  std::string message;  // the whole of standard error after the openings
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.label; }

// A whole table of n rows of one value each (ff 1.0, 1.5, ...; sf 0.3).
std::string rows_of_one(int n) {
  char ff_mesh[64];
  std::snprintf(ff_mesh, sizeof ff_mesh, "  1.0  %.1f  0.5", 1.0 + 0.5 * (n - 1));
  return goe_table(ff_mesh, "  0.3  0.3  0.1", std::vector<int>(n, 1));
}

// One row of n values.
std::string long_row(int n) {
  return goe_table("  1.0  1.0  0.5", ("  0.0  " + std::to_string(n - 1) + ".0  1.0").c_str(), {n});
}

class CurveFailure : public Curve, public ::testing::WithParamInterface<Failure> {};

// Every error ends with status 1, its message last on standard error (then only lines
// about the file it names), and no curve file.
TEST_P(CurveFailure, EndsWithStatusOneAndNoCurveFile) {
  const Failure& f = GetParam();
  box.write("p_tb151.out", rows_of_one(2));
  if (f.content.empty())
    std::remove((box.work() + "/" + f.file).c_str());
  else
    box.write(f.file, f.content);
  RunResult r = box.run(kProgram);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(testing_support::ends_with_report(r.err, f.message, f.file)) << r.err;
  EXPECT_FALSE(box.exists(kCurve));
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CurveFailure,
    ::testing::Values(
        Failure{"MissingEmwidth", "tb151_confb_EMwidth_zerofixed", "",
                "Unable to find file!!!!!!!!!\n"},
        Failure{"MissingAction", "tb151b_action.act", "",
                "Opening tb151_confb_EMwidth_zerofixed\nUnable to find file!!!!!!!!!\n"},
        Failure{"MissingGoe", "p_tb151.out", "", "Unable to find file!!!!!!!!!\n"},
        Failure{"EmwidthSevenColumns", "tb151_confb_EMwidth_zerofixed", " 10.0  1250  1 2 3 4 5\n",
                "Wrong format table tb151_confb_EMwidth_zerofixed  \n"},
        Failure{"ActionBlankLine", "tb151b_action.act", "0.2  10.5  3.25\n\n",
                "Wrong format table tb151b_action.act  \n"},
        Failure{"GoeBlankLine", "p_tb151.out",
                goe_table("  1.0  1.5  0.5", "  0.3  0.3  0.1", {1}) + "\n" +
                    "    -5.00000  0.10000E-04\n -1.00\n",
                "Something wrong in p_tb151.outexiting \n"},
        Failure{"GoeFourValues", "p_tb151.out", rows_of_one(1) + " 1 2 3 4\n",
                "Something wrong in p_tb151.outexiting \n"},
        // Mesh lines announcing 1001 rows, or rows of 1001 values: the second mesh line
        // tells the table does not fit.
        Failure{"GoeTooManyRows", "p_tb151.out", rows_of_one(1001),
                "Line 2 of p_tb151.out does not fit the GOE store of 1000 rows x 1000 values, "
                "exiting\n"},
        Failure{"GoeRowTooLong", "p_tb151.out", long_row(1001),
                "Line 2 of p_tb151.out does not fit the GOE store of 1000 rows x 1000 values, "
                "exiting\n"}),
    [](const ::testing::TestParamInfo<Failure>& param_info) { return param_info.param.label; });

TEST_F(Curve, CurveFileThatCannotBeCreatedIsReported) {
  box.write("p_tb151.out", rows_of_one(2));
  ASSERT_EQ(mkdir((box.work() + "/" + kCurve).c_str(), 0700), 0);
  RunResult r = box.run(kProgram);
  EXPECT_EQ(r.status, 1);
  const std::string msg =
      "Unable to create file pout_GOE_plot_fig2_confd_newf.txt\n"
      "pout_GOE_plot_fig2_confd_newf.txt: Is a directory\n";
  ASSERT_GE(r.err.size(), msg.size());
  EXPECT_EQ(r.err.substr(r.err.size() - msg.size()), msg);
}

}  // namespace
