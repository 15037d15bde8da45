// width_params_tb151a run end to end. Every cell below has Gamma_N = 2 MeV (column 5 =
// 2e8), Gamma_S = 0.5 MeV (column 6 = 5e7), rho_ND = 4 /MeV and rho_SD = 1 /MeV, so that
//   first_weid = 8, G_N = 2e8, first_ratio = 4, log(first) = log10(0.25) = -0.602060,
// and with Gamma_T(S) = (0.5 / 3.1415927) / (exp(2 S) + 1), worked out with bc at 40 digits:
//   S = 0:   Gamma_T = 0.07957747037036341, second_ratio = 4 Gamma_T = 0.31830988148145,
//            second_weid = Gamma_T / 0.5 / 4 * 1e8 = 3978873.51851817, log10 = -0.49714987911
//   S = 0.5: second_ratio 0.17121342392347, second_weid 2140167.79904342, log10 -0.76646218763
//   S = 1:   second_ratio 0.07588693596221, second_weid 948586.69952758, log10 -1.11983298205
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

// The program, its two input tables and its two output files; each test writes the inputs into a
// fresh sandbox and compares the outputs byte for byte.
const char kProgram[] = "width_params_tb151a";
const char kEmwidthName[] = "tb151_confa_EMwidth_zerofixed";
const char kActionName[] = "tb151a_action.act";
const char kParams[] = "wiedenmuller_confa_zerofixed.txt";
const char kRatios[] = "ratios_confa_zerofixed.txt";
// The headers keep their trailing blanks, since the whole output file is compared as one string.
const char kParamHeader[] = "exc  spin  first_weid    second_weid     G_N \n";
const char kRatioHeader[] =
    "exc  spin  first_ratio      second_ratio    log(first)     log(second) \n";

// One EMwidth line of the cell above, with spin, exc (keV), column 6 and rho_SD.
std::string em_line(const char* spin, int exc_kev, const char* e2_sd = "50000000.0",
                    const char* lev_sd = "1.0") {
  // Field order is spin, exc in keV, two 1.0 fields, Gamma_N (column 5), column 6, rho_ND = 4 and
  // rho_SD, giving first_ratio = 4 and first_weid = 8 for every cell.
  return std::string(" ") + spin + "  " + std::to_string(exc_kev) + "  1.0  1.0  200000000.0  " +
         e2_sd + "  4.0  " + lev_sd + "\n";
}

// Only exc, spin and second_weid vary; first_weid 8 and G_N 2e8 are fixed by em_line, and the
// spacing matches the program's output exactly.
std::string param_line(const char* exc, const char* spin, const char* second_weid) {
  return std::string(exc) + "      " + spin + "      8.000000          " + second_weid +
         "         200000000.000000    \n";
}

// first_ratio 4 and log(first) = log10(0.25) are fixed; second_ratio and its log10 follow from the
// action S, as worked out in the file's opening comment.
std::string ratio_line(const char* exc, const char* spin, const char* second_ratio,
                       const char* log_second) {
  return std::string(exc) + "      " + spin + "      4.000000          " + second_ratio +
         "         -0.602060          " + log_second + "        \n";
}

// Each test gets its own Sandbox, so no file written by one test is seen by another.
class WidthParams : public ::testing::Test {
 protected:
  Sandbox box;
};

// The last EMwidth line has spin 11, the largest spin is 15: spins 11, 13, 15 are visited
// in rows 0, 2, .., 50. Spins 12 and 14, row 1 and row 52 never appear; the cell with
// column 6 = 0 gives no line; cell (0, 11) has no action entry (S = 0); cell (6, 15) has
// rho_SD = 0 and reports twice.
TEST_F(WidthParams, VisitedCellsFollowTheLastSpinsParity) {
  // The 250 keV line lands in the 200 keV cell (row 2, spin 13), the 100 keV line in odd row 1 and
  // the 5200 keV line in row 52, so neither of those is visited. The 400 keV line has column 6 =
  // 0.
  box.write(kEmwidthName, em_line("15.0", 0) + em_line("14.0", 0) + em_line("13.0", 250) +
                              em_line("13.0", 100) + em_line("13.0", 5200) +
                              em_line("13.0", 400, "0.0") + em_line("12.0", 0) +
                              em_line("15.5", 600, "50000000.0", "0.0") + em_line("11.0", 0));
  // The 0.1 MeV line sets row 1 of spin 11, which is never visited, so cell (0, 11) keeps S = 0
  // and its second_weid is the S = 0 value. Spin 15 takes S = 0.5 and spin 13 takes S = 1.
  box.write(kActionName, "0.0  15.0  0.5\n0.25  13.0  1.0\n0.1  11.0  7.0\n");
  RunResult r = box.run(kProgram);
  ASSERT_EQ(r.status, 0) << r.err;

  EXPECT_EQ(box.read(kParams), kParamHeader + param_line("0", "11", "3978873.518518") +
                                   param_line("0", "15", "2140167.799043") +
                                   param_line("200", "13", "948586.699528") +
                                   param_line("600", "15", "0.000000"));
  // rho_SD = 0 at (600 keV, spin 15) gives second_ratio 0, so its log10 prints as -inf.
  EXPECT_EQ(box.read(kRatios), kRatioHeader + ratio_line("0", "11", "0.318310", "-0.497150") +
                                   ratio_line("0", "15", "0.171213", "-0.766462") +
                                   ratio_line("200", "13", "0.075887", "-1.119833") +
                                   ratio_line("600", "15", "0.000000", "-inf"));
  EXPECT_EQ(r.out,
            "exc 0  spin 15  act 0.500000 \n"
            "exc 2  spin 13  act 1.000000 \n"
            "exc 1  spin 11  act 7.000000 \n"
            "level density is null. calculation not possible\n"
            "level density is null. calculation not possible\n");
  EXPECT_EQ(r.err,
            "Opening tb151_confa_EMwidth_zerofixed\nOpening tb151a_action.act\n"
            "width_params_tb151a: action cell E = 0 MeV, spin 11.5: set by no line of the "
            "action table (S = 0 used)\n"
            "width_params_tb151a: action cell E = 0.6 MeV, spin 15.5: set by no line of the "
            "action table (S = 0 used)\n"
            "width_params_tb151a: summary: 0 of 4 cells clamped to the GOE mesh edge, 2 "
            "action cells in the visited range set by no line (S = 0 used), 0 NaN "
            "cells\n");
}

// The last line holds the largest spin: only that spin is visited.
TEST_F(WidthParams, LastLineWithTheLargestSpinVisitsOnlyThatSpin) {
  // Spins 11 and 13 come before the last line and are skipped; spin 15 with S = 1 gives the
  // 948586.699528 value.
  box.write(kEmwidthName, em_line("11.0", 0) + em_line("13.0", 0) + em_line("15.0", 0));
  box.write(kActionName, "0.0  15.0  1.0\n");
  RunResult r = box.run(kProgram);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read(kParams), kParamHeader + param_line("0", "15", "948586.699528"));
  EXPECT_EQ(box.read(kRatios), kRatioHeader + ratio_line("0", "15", "0.075887", "-1.119833"));
}

TEST_F(WidthParams, EmptyEmwidthTableVisitsNoCell) {
  box.write(kEmwidthName, "");
  box.write(kActionName, "0.0  0.0  1.0\n");
  RunResult r = box.run(kProgram);
  ASSERT_EQ(r.status, 0) << r.err;
  // With no cell visited, each output holds only its header line.
  EXPECT_EQ(box.read(kParams), kParamHeader);
  EXPECT_EQ(box.read(kRatios), kRatioHeader);
}

struct Failure {
  const char* label;
  // "-" is a sentinel: the test writes no file at all rather than an empty one.
  std::string emwidth, action;  // "-" leaves the file out
  std::string message;          // the end of standard error
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.label; }

class WidthParamsFailure : public WidthParams, public ::testing::WithParamInterface<Failure> {};

// Every error ends with status 1 and its message, before any output file exists.
TEST_P(WidthParamsFailure, EndsWithStatusOneAndNoOutput) {
  const Failure& f = GetParam();
  if (f.emwidth != "-") box.write(kEmwidthName, f.emwidth);
  if (f.action != "-") box.write(kActionName, f.action);
  RunResult r = box.run(kProgram);
  EXPECT_EQ(r.status, 1);
  // The report must name the file that failed. A missing action table, or a message that names it,
  // points to the action table; every other case, including a missing EMwidth table, points to the
  // EMwidth table.
  const bool action_failed = f.action == "-" || f.message.find(kActionName) != std::string::npos;
  const std::string file = action_failed ? kActionName : kEmwidthName;
  EXPECT_TRUE(testing_support::ends_with_report(r.err, f.message, file)) << r.err;
  EXPECT_FALSE(box.exists(kParams));
  EXPECT_FALSE(box.exists(kRatios));
}

// One valid line (spin 11, 0 keV), so that a failure case can break just the other table or add a
// single bad line.
const std::string kOk = em_line("11.0", 0);
// The store has 200 rows and 200 spin columns, so 20000 keV and 20.0 MeV land on row 200 and spin
// 200 on column 200, one past each end. Spin -0.5 falls below column 0.
const std::string kStore =
    " lies outside the table store (200 excitation x 200 spin cells), exiting\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, WidthParamsFailure,
    ::testing::Values(
        Failure{"MissingEmwidth", "-", "0.0  0.0  1.0\n", "Unable to find file!!!!!!!!!\n"},
        Failure{"MissingAction", kOk, "-",
                "Opening tb151_confa_EMwidth_zerofixed\nUnable to find file!!!!!!!!!\n"},
        Failure{"EmwidthBlankLine", kOk + "\n", "0.0  0.0  1.0\n",
                "Wrong format table tb151_confa_EMwidth_zerofixed  \n"},
        Failure{"ActionTwoValues", kOk, "0.0  0.0\n", "Wrong format table tb151a_action.act  \n"},
        Failure{"EmwidthRow200", kOk + em_line("11.0", 20000), "0.0  0.0  1.0\n",
                "Line 2 of tb151_confa_EMwidth_zerofixed" + kStore},
        Failure{"EmwidthSpin200", em_line("200.0", 0), "0.0  0.0  1.0\n",
                "Line 1 of tb151_confa_EMwidth_zerofixed" + kStore},
        Failure{"EmwidthNegativeSpin", em_line("-0.5", 0), "0.0  0.0  1.0\n",
                "Line 1 of tb151_confa_EMwidth_zerofixed" + kStore},
        Failure{"ActionRow200", kOk, "0.0  0.0  1.0\n20.0  0.0  1.0\n",
                "Line 2 of tb151a_action.act" + kStore}),
    [](const ::testing::TestParamInfo<Failure>& param_info) { return param_info.param.label; });

TEST_F(WidthParams, RatioTableThatCannotBeCreatedIsReported) {
  box.write(kEmwidthName, em_line("11.0", 0));
  box.write(kActionName, "0.0  11.0  1.0\n");
  // A directory under the ratio file's name makes creating that file fail after both inputs have
  // been read.
  ASSERT_EQ(mkdir((box.work() + "/" + kRatios).c_str(), 0700), 0);
  RunResult r = box.run(kProgram);
  EXPECT_EQ(r.status, 1);
  const std::string msg =
      "Unable to create file ratios_confa_zerofixed.txt\n"
      "ratios_confa_zerofixed.txt: Is a directory\n";
  // Only the end of standard error is compared, because the "Opening ..." lines come before it.
  // The second line is the system's error text for the directory.
  ASSERT_GE(r.err.size(), msg.size());
  EXPECT_EQ(r.err.substr(r.err.size() - msg.size()), msg);
}

}  // namespace
