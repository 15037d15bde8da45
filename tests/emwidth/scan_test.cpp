// The scan over SD spins and excitation energies on small hand-made minima tables. The
// expected EMwidth lines were worked out by hand from the formulae (calculator, same
// operation order); 196Pb constants unless stated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scan_support.h"

namespace {

using emwidth::Averaging;
using emwidth_test::count;
using emwidth_test::nan_text;
using emwidth_test::scan;
using testing_support::lines_of;

// Two ND minima below an SD state at spin 30, 1.0 MeV: minimum 1 (eps 0.45) 1.0 MeV and
// minimum 2 (eps 0.30) 0.6 MeV below it, gamma-ray energies 0.5 and 0.6 MeV.
const char* kTwoMinima =
    "1 28.0 -0.5 0 0.45 0\n"
    "1 30.0  0.0 0 0.45 0\n"
    "2 28.0 -0.2 0 0.30 0\n"
    "2 30.0  0.4 0 0.30 0\n"
    "31 30.0 1.0 0 0.45 0\n";

// Final averaging gives (w1 r1 + w2 r2)/(r1 + r2); running averaging divides after each
// minimum and gives (w1 + w2 r2)/(r1 + r2).
TEST(Scan, FinalAndRunningAveragingOfTwoMinima) {
  auto final_lines = lines_of(scan(emwidth::kEmwidthPb196a, kTwoMinima).table);
  ASSERT_EQ(final_lines.size(), 26u);
  EXPECT_EQ(
      final_lines[0],
      " 30.000000  0  0.0992789263  0.0055272198  0.1048061461  0.187056  198.929262  1.000000");
  EXPECT_EQ(
      final_lines[25],
      " 30.000000  5000  0.1008791342  0.5265572678  0.6274364020  0.187056  44399898.963524  "
      "87198.121384");
  emwidth_test::ScanResult running =
      scan(emwidth_test::pb196a_with(Averaging::running), kTwoMinima);
  auto run_lines = lines_of(running.table);
  ASSERT_EQ(run_lines.size(), 26u);
  EXPECT_EQ(
      run_lines[0],
      " 30.000000  0  0.0184723905  0.0003124174  0.0187848079  0.187056  198.929262  1.000000");
  EXPECT_EQ(
      run_lines[25],
      " 30.000000  5000  0.0349351572  0.1512865893  0.1862217465  0.187056  44399898.963524  "
      "87198.121384");
  EXPECT_EQ(count(running.out, "tot_lev "), 2 * 26);
}

TEST(Scan, StandardOutputOfOneSpin) {
  std::string out = scan(emwidth::kEmwidthPb196a, kTwoMinima).out;
  const std::string head =
      "4  31 \n"
      "\nfirst SD !!!\n"
      "spin 30.000000  exc 1.000000 \n"
      "num 0  energy 1.000000 \n"
      "num 1  energy 0.600000 \n"
      "j 0 egamma: 0.500000 \n"
      "j 1 egamma: 0.600000 \n"
      "number of ND minima found:2 \n"
      "minimum ok... \n"
      "en 1.000000  a 24.500000  lev  330.626916 \n"
      "num =0  E2*1e8=0.097533   E1*1e8=0.006294   level=330.626916   \n"
      "minimum ok... \n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  // The walk ends at row 3, the first row that is not an SD row.
  EXPECT_EQ(out.substr(out.size() - 6), "3  2 \n");
  EXPECT_EQ(count(out, "minimum ok... \n"), 2 * 26);
  EXPECT_EQ(count(out, " a 15.076923  lev"), 26);
}

// Minimum 2 at exactly the SD energy is identified (it divides column 7) but adds nothing
// to the widths; minimum 3 above the SD energy is not identified at all.
TEST(Scan, MinimumAtTheSdEnergyCountsOnlyInTheDivisor) {
  const char* table =
      "1 28.0 -0.5 0 0.45 0\n"
      "1 30.0  0.0 0 0.45 0\n"
      "2 28.0  0.5 0 0.30 0\n"
      "2 30.0  1.0 0 0.30 0\n"
      "3 30.0  1.5 0 0.30 0\n"
      "31 30.0 1.0 0 0.45 0\n";
  emwidth_test::ScanResult r = scan(emwidth::kEmwidthPb196a, table);
  EXPECT_EQ(
      lines_of(r.table)[0],
      " 30.000000  0  0.0975332034  0.0062942481  0.1038274516  0.187056  165.313458  1.000000");
  EXPECT_NE(r.out.find("num 1  energy 0.000000 \n"), std::string::npos);
  EXPECT_NE(r.out.find("number of ND minima found:2 \n"), std::string::npos);
  EXPECT_EQ(count(r.out, "minimum ok... \n"), 26);
}

// The line before the first minimum holds spin 26, not 28, so only the second minimum
// yields a gamma-ray energy (0.5 MeV); it moves up to the first minimum and is repeated
// for the second.
TEST(Scan, MissingPredecessorMovesGammaEnergiesUp) {
  const char* table =
      "5 26.0 -0.9 0 0.30 0\n"
      "1 30.0  0.0 0 0.45 0\n"
      "2 28.0 -0.3 0 0.30 0\n"
      "2 30.0  0.2 0 0.30 0\n"
      "31 30.0 1.0 0 0.45 0\n";
  emwidth_test::ScanResult r = scan(emwidth::kEmwidthPb196a, table);
  EXPECT_NE(r.out.find("j 0 egamma: 0.500000 \nj 1 egamma: 0.500000 \n"), std::string::npos);
  EXPECT_EQ(
      lines_of(r.table)[0],
      " 30.000000  0  0.0803400349  0.0054403156  0.0857803505  0.187056  242.148081  1.000000");
}

// No gamma-ray energy at all: the minima get 0 MeV and so an E2 width of 0.
TEST(Scan, NoGammaEnergyFoundGivesZero) {
  emwidth_test::ScanResult r =
      scan(emwidth::kEmwidthPb196a, "1 30.0 0.0 0 0.45 0\n31 30.0 1.0 0 0.45 0\n");
  EXPECT_NE(r.out.find("j 0 egamma: 0.000000 \n"), std::string::npos);
  EXPECT_EQ(
      lines_of(r.table)[0],
      " 30.000000  0  0.0000000000  0.0062942481  0.0062942481  0.187056  330.626916  1.000000");
}

// A walk that ends at once: the EMwidth table stays empty.
struct WalkCase {
  const char* name;
  const char* table;
  const char* out;
};

class EmptyWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(EmptyWalk, WritesNoLine) {
  emwidth_test::ScanResult r = scan(emwidth::kEmwidthPb196a, GetParam().table);
  EXPECT_EQ(r.table, "");
  EXPECT_EQ(r.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Scan, EmptyWalk,
    testing::Values(WalkCase{"EmptyTable", "", ""},
                    WalkCase{"OneSdRow", "31 30 1.0 0 0.45 0\n", ""},
                    WalkCase{"LastRowNotSd", "31 28 1.0 0 0.45 0\n1 30 0.0 0 0.45 0\n", "1  1 \n"}),
    [](const testing::TestParamInfo<WalkCase>& c) { return std::string(c.param.name); });

// Row 0 is never taken as an SD row; with no ND minimum the means are 0/0, which final
// averaging prints in columns 3 to 5 and both averagings print in column 7.
TEST(Scan, SdRowAtIndexZeroAndNoNdMinimum) {
  const char* table = "31 30 1.0 0 0.45 0\n31 32 1.1 0 0.45 0\n";
  std::string nan12 = nan_text("%12.10f"), nan = nan_text("%f");
  auto final_lines = lines_of(scan(emwidth::kEmwidthPb196a, table).table);
  ASSERT_EQ(final_lines.size(), 26u);
  for (const std::string& l : final_lines) EXPECT_EQ(l.substr(0, 11), " 32.000000 ");
  EXPECT_EQ(final_lines[0], " 32.000000  0  " + nan12 + "  " + nan12 + "  " + nan12 +
                                "  0.260576  " + nan + "  1.000000");
  auto run_lines = lines_of(scan(emwidth_test::pb196a_with(Averaging::running), table).table);
  EXPECT_EQ(run_lines[0], " 32.000000  0  0.0000000000  0.0000000000  0.0000000000  0.260576  " +
                              nan + "  1.000000");
}

// Running averaging, minima identified but all at the SD energy: nothing is divided and
// column 7 is 0.
TEST(Scan, RunningAveragingWithOnlyMinimaAtTheSdEnergy) {
  auto l = lines_of(
      scan(emwidth_test::pb196a_with(Averaging::running), "1 30 1.0 0 0.45 0\n31 30 1.0 0 0.45 0\n")
          .table);
  EXPECT_EQ(l[0],
            " 30.000000  0  0.0000000000  0.0000000000  0.0000000000  0.187056  0.000000  "
            "1.000000");
}

// Every spin gives 26 lines, exc 0 to 5000; column 6 is the same on all of them.
TEST(Scan, TwentySixLinesPerSpinInWalkOrder) {
  std::string table = std::string(kTwoMinima) + "31 32.0 1.2 0 0.45 0\n";
  auto l = lines_of(scan(emwidth::kEmwidthPb196a, table).table);
  ASSERT_EQ(l.size(), 52u);
  for (int i = 0; i < 52; ++i) {
    char head[40];
    std::snprintf(head, sizeof head, " %s  %d  ", i < 26 ? "32.000000" : "30.000000",
                  (i % 26) * 200);
    EXPECT_EQ(l[i].substr(0, std::string(head).size()), head) << i;
    EXPECT_NE(l[i].find(i < 26 ? "  0.260576  " : "  0.187056  "), std::string::npos) << i;
  }
}

// Three minima, one line per minimum taken up (151Tb): 78 lines per spin, the last of
// each exc carrying the values after all three minima.
TEST(Scan, LinePerMinimumWithThreeMinima) {
  const char* table =
      "1 28.5 -0.4 0 0.5 0\n"
      "1 30.5  0.0 0 0.5 0\n"
      "2 28.5 -0.2 0 0.4 0\n"
      "2 30.5  0.3 0 0.4 0\n"
      "3 28.5  0.1 0 0.3 0\n"
      "3 30.5  0.5 0 0.3 0\n"
      "31 30.5 1.0 0 0.6 0\n";
  auto l = lines_of(scan(emwidth::kEmwidthTb151c, table).table);
  ASSERT_EQ(l.size(), 78u);
  const std::vector<std::string> exc0 = {
      " 30.500000  0  0.0175157452  0.0088918910  0.0264076363  0.310456  21.969936  1.000000",
      " 30.500000  0  0.0101315628  0.0011551973  0.0112867601  0.310456  30.971652  1.000000",
      " 30.500000  0  0.0009319823  0.0002195346  0.0011515169  0.310456  35.714736  1.000000"};
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 3), exc0);
  EXPECT_EQ(l[77],
            " 30.500000  5000  0.0014139915  0.1414539192  0.1428679107  0.310456  "
            "710627.870219  321.920825");
}

TEST(Scan, LinePerMinimumWithMinimaAboveTheSdStateOnly) {
  auto r = scan(emwidth::kEmwidthTb151c, "1 30.5 1.5 0 0.5 0\n31 30.5 1.0 0 0.6 0\n");
  EXPECT_EQ(r.table, "");
  EXPECT_NE(r.out.find("number of ND minima found:0 \n"), std::string::npos);
}

// Only rows numbered 24 are ND minima; each row numbered 29 prints "ok" once per SD spin.
TEST(Scan, OnlyMinimaNumbered24AndMarkerRows) {
  const char* table =
      "29 30.0 0.1 0 0.30 0\n"
      "1 30.0 0.0 0 0.45 0\n"
      "31 28.0 0.8 0 0.45 0\n"
      "31 30.0 1.0 0 0.45 0\n";
  auto r = scan(emwidth::kEmwidthPb196dSd24, table);
  EXPECT_EQ(count(r.out, "ok \n"), 2);
  EXPECT_EQ(count(r.out, "number of ND minima found:0 \n"), 2);
  auto l = lines_of(r.table);
  ASSERT_EQ(l.size(), 52u);
  EXPECT_EQ(l[0], " 30.000000  0  0.0000000000  0.0000000000  0.0000000000  0.187056  " +
                      nan_text("%f") + "  1.000000");
}

// More than ten ND minima at one spin are all held and all taken up.
TEST(Scan, MoreThanTenMinimaAtOneSpin) {
  std::string table;
  for (int n = 1; n <= 12; ++n) table += std::to_string(n) + " 30.0 0.0 0 0.45 0\n";
  table += "31 30.0 1.0 0 0.45 0\n";
  auto r = scan(emwidth::kEmwidthPb196a, table);
  EXPECT_NE(r.out.find("number of ND minima found:12 \n"), std::string::npos);
  EXPECT_NE(r.out.find("j 11 egamma: 0.000000 \n"), std::string::npos);
  EXPECT_EQ(count(r.out, "minimum ok... \n"), 12 * 26);
  EXPECT_GE(emwidth::minimum.size(), 12u);
}

}  // namespace
