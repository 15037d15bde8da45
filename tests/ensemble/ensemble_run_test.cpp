// goe_pout --engine ensemble end to end: the tables of one seed are the same bytes for
// 1, 2 and 3 threads and differ for another seed; orders past the exact engines' limit
// run; near <P> = 1 the mean stays at most 1 and the variance table holds no NaN; the
// unbiased mode states the order of every outer point; the options of the ensemble
// engine are refused with any other engine and with values out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

// The values of a GOE-layout table (every field of the lines after the mesh lines that
// are not outer-point headers).
std::vector<double> table_values(const std::string& table) {
  std::istringstream in(table);
  std::vector<double> values;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    if (n < 2 || second.find('E') != std::string::npos) continue;
    std::istringstream again(line);
    std::string field;
    while (again >> field) values.push_back(std::strtod(field.c_str(), nullptr));
  }
  return values;
}

const char kDeck[] = "40 30\n-1 2 1\n-2 1 0.5\n0 1 1 1 0 1\n";

TEST(EnsembleRun, SameBytesForAnyThreadCountOtherSeedOtherTables) {
  Sandbox ref;
  const RunResult r = ref.run_with_args("goe_pout", {"--engine", "ensemble"}, kDeck);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* threads : {"1", "2", "3"}) {
    Sandbox box;
    box.set_env("OMP_NUM_THREADS", threads);
    const RunResult t = box.run_with_args("goe_pout", {"--engine", "ensemble"}, kDeck);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, r.out);
    for (const char* file : {"fort.13", "fort.14", "fort.12"})
      EXPECT_TRUE(box.read(file) == ref.read(file)) << file << ", " << threads << " threads";
  }
  Sandbox other;
  const RunResult o =
      other.run_with_args("goe_pout", {"--engine", "ensemble", "--seed", "7"}, kDeck);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(other.read("fort.13") == ref.read("fort.13"));
}

// Order 1500 (the exact engines stop at 1000) and x = 3, where <P> is within 1e-2 of 1:
// every mean at most 1 (log10 <= 0) and every variance a number.
TEST(EnsembleRun, LargeOrderNearCertainDecayNoNaN) {
  Sandbox box;
  const RunResult r = box.run_with_args("goe_pout", {"--engine", "ensemble"},
                                        "20 1500\n3 3 1\n-1 0.3 0.65\n0 0 0 1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("  nstep =  20 nn =  1500\n", 0), 0u) << r.out;
  const std::vector<double> means = table_values(box.read("fort.13"));
  const std::vector<double> vars = table_values(box.read("fort.14"));
  ASSERT_EQ(means.size(), 3u);
  ASSERT_EQ(vars.size(), 3u);
  for (double m : means) {
    EXPECT_LE(m, 0.0);
    EXPECT_GT(m, -0.02);
  }
  for (double v : vars) EXPECT_TRUE(std::isfinite(v)) << v;
}

// The unbiased mode: one added stderr line per outer point with its order, the order
// held at --max-nn, where a line says the target was not reached. The orders are the
// estimate's at the mesh's highest y = 0, F = 0.01: max(2.5 10^x, A/(pi F sqrt(1 +
// kappa))), kappa = (2/pi) 10^-x, A = 2 (1 + 2 10^-x): 150 at x = 0 (above the deck's
// 20), 75 at x = 1, the floor 250 at x = 2 (held at 200).
TEST(EnsembleRun, UnbiasedModeStatesTheOrderOfEveryPoint) {
  Sandbox box;
  const RunResult r = box.run_with_args(
      "goe_pout",
      {"--engine", "ensemble", "--bias-target", "0.01", "--max-nn", "200", "--orders", "nn"},
      "4 20\n0 2 1\n-1 0 1\n0 0 0 1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("x = 0: nn = 150\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("x = 1: nn = 75\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("x = 2: nn = 200\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("x = 2: the bias target 0.01 is not reached at the largest nn "
                       "allowed (200)"),
            std::string::npos)
      << r.err;
  // The same orders in the file the evaluators read (--goe-orders), one line per point.
  EXPECT_EQ(box.read("nn"), "0.00000 150\n1.00000 75\n2.00000 200\n");
  // The exact engines sample every point at the deck's nn.
  Sandbox exact;
  ASSERT_EQ(
      exact.run_with_args("goe_pout", {"--orders", "nn"}, "4 20\n0 2 1\n-1 0 1\n0 0 0 1 0 0\n")
          .status,
      0);
  EXPECT_EQ(exact.read("nn"), "0.00000 20\n1.00000 20\n2.00000 20\n");
}

TEST(EnsembleRun, OptionsOfTheEnsembleEngineAreCheckedBeforeTheDeck) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--seed", "3"}, "--seed is an option of the ensemble engine"},
      {{"--engine", "reference", "--bias-target", "0.01"}, "--bias-target is an option"},
      {{"--engine", "ensemble", "--seed", "-1"}, "--seed '-1' is not a whole number"},
      {{"--engine", "ensemble", "--seed", "12x"}, "--seed '12x' is not a whole number"},
      {{"--engine", "ensemble", "--bias-target", "0"}, "is not a positive number"},
      {{"--engine", "ensemble", "--max-nn", "100"}, "--max-nn goes with --bias-target"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    const RunResult r = box.run_with_args("goe_pout", c.args, kDeck);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(box.exists("fort.13"));
  }
}

}  // namespace
