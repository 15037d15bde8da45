// goe_pout --engine ensemble end to end: the tables of one seed are the same bytes for
// 1, 2 and 3 threads and differ for another seed; orders past the exact engines' limit
// run; near <P> = 1 the mean stays at most 1 and the variance table holds no NaN; the
// unbiased mode states the order of every outer point and where the limit takes a cell; the options of the ensemble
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

// The values of a GOE-layout table, fort.13 or a standard-error table (every field of
// the lines after the mesh lines that are not outer-point headers).
std::vector<double> table_values(const std::string& table) {
  std::istringstream in(table);
  std::vector<double> values;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    const bool header =  // "x G": G in E format, x not (values of se files are)
        first.find('E') == std::string::npos && second.find('E') != std::string::npos;
    if (n < 2 || header) continue;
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
// held at --max-nn. The orders are the estimate's at the mesh's highest y = 0, F = 0.01:
// max(2.5 10^x, A/(pi F sqrt(1 + kappa))), kappa = (2/pi) 10^-x, A = 2 (1 + 2 10^-x):
// 150 at x = 0 (held at 100), 75 at x = 1 (above the deck's 20), the floor 250 at x = 2
// (held at 100). Where the order is held, the large-spreading-width limit takes the
// cells whose limit error (0.05 10^-x dex) is below F: at x = 2 (0.0005) both, with the
// error estimate as their standard error; at x = 0 (0.05) none, and a line says the
// target was not reached there.
TEST(EnsembleRun, UnbiasedModeStatesTheOrderAndSourceOfEveryPoint) {
  const char deck[] = "4 20\n0 2 1\n-1 0 1\n0 0 0 1 0 0\n";
  Sandbox box;
  const RunResult r = box.run_with_args("goe_pout",
                                        {"--engine", "ensemble", "--bias-target", "0.01",
                                         "--max-nn", "100", "--orders", "nn",
                                         "--standard-error", "se"},
                                        deck);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto has = [&r](const char* line) { return r.err.find(line) != std::string::npos; };
  EXPECT_TRUE(has("x = 0: nn = 100\n")) << r.err;
  EXPECT_TRUE(has("x = 0: the bias target 0.01 is not reached at the largest nn allowed (100)"))
      << r.err;
  EXPECT_TRUE(has("x = 1: nn = 75\n")) << r.err;
  EXPECT_FALSE(has("x = 1: the bias target")) << r.err;
  EXPECT_TRUE(has("x = 2: nn = 100\n")) << r.err;
  EXPECT_TRUE(has("x = 2: 2 of 2 inner points (y from -1) take the large-spreading-width "
                  "limit"))
      << r.err;
  EXPECT_FALSE(has("x = 2: the bias target")) << r.err;
  // x = 2: log10 of the limit, kappa = (2/pi) 10^-3 and 10^-2; their standard errors
  // <P> ln10 0.05 10^-2. The sampled rows keep the spread of their realisations.
  const std::vector<double> means = table_values(box.read("fort.13"));
  const std::vector<double> errors = table_values(box.read("se"));
  ASSERT_EQ(means.size(), 6u);
  ASSERT_EQ(errors.size(), 6u);
  EXPECT_DOUBLE_EQ(means[4], -0.00041);
  EXPECT_DOUBLE_EQ(means[5], -0.00407);
  for (int j : {4, 5})  // within fort.13's rounding of <P> (1e-5 dex)
    EXPECT_NEAR(errors[j], std::pow(10.0, means[j]) * std::log(10.0) * 5e-4, 5e-8) << j;
  // The same orders in the file the evaluators read (--goe-orders), one line per point.
  EXPECT_EQ(box.read("nn"), "0.00000 100\n1.00000 75\n2.00000 100\n");
  // The exact engines sample every point at the deck's nn.
  Sandbox exact;
  ASSERT_EQ(exact.run_with_args("goe_pout", {"--orders", "nn"}, deck).status, 0);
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
