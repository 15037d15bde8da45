// goe_pout --engine ensemble end to end: the tables of one seed are the same bytes for
// 1, 2 and 3 threads and differ for another seed; orders past the exact engines' limit
// run; near <P> = 1 the mean stays at most 1 and the variance table holds no NaN; the
// unbiased mode states the order of every outer point and where the limit takes a cell;
// the options of the ensemble engine are refused with any other engine and with values
// out of range.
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

// The unbiased mode, F = 0.004, --max-nn 200, y = -1 and 0: the large-spreading-width
// limit's error 0.05 10^-x dex is below F from x = 1.1 on. At x = 0 and 1 nn is raised
// until the estimate max(2.5 10^x, A g(kappa) 10^x/(2F)), kappa = (2/pi) 10^(y-x),
// g = kappa/sqrt(1 + kappa), A = 2 (1 + 2 10^-x/(1 + kappa)), is met at both y: 184 at
// x = 1 (y = 0), and at x = 0 the 276 of y = 0 is held at 200 (y = -1 asks 45), and a
// line says the target was not reached. At x = 2 the limit can take both cells: they
// ask no order, the point stays at the deck's 20 and both cells take the limit, with
// its error estimate as their standard error.
TEST(EnsembleRun, UnbiasedModeStatesTheOrderAndSourceOfEveryPoint) {
  const char deck[] = "4 20\n0 2 1\n-1 0 1\n0 0 0 1 0 0\n";
  Sandbox box;
  const RunResult r =
      box.run_with_args("goe_pout",
                        {"--engine", "ensemble", "--bias-target", "0.004", "--max-nn", "200",
                         "--orders", "nn", "--standard-error", "se"},
                        deck);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto has = [&r](const char* line) { return r.err.find(line) != std::string::npos; };
  EXPECT_TRUE(has("x = 0: nn = 200\n")) << r.err;
  EXPECT_TRUE(has("x = 0: the bias target 0.004 is not reached at the largest nn allowed (200)"))
      << r.err;
  EXPECT_TRUE(has("x = 1: nn = 184\n")) << r.err;
  EXPECT_TRUE(has("x = 2: nn = 20\n")) << r.err;
  EXPECT_TRUE(
      has("x = 2: 2 of 2 inner points (y from -1) take the large-spreading-width "
          "limit"))
      << r.err;
  for (const char* line : {"x = 0: 1 of", "x = 0: 2 of", "x = 1: 1 of", "x = 1: 2 of",
                           "x = 1: the bias target", "x = 2: the bias target"})
    EXPECT_FALSE(has(line)) << line << "\n" << r.err;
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
  // The same orders in the file the evaluators read (--goe-orders), one line per point;
  // where the limit takes cells, the largest int: no finite-size limit in the mesh.
  EXPECT_EQ(box.read("nn"), "0.00000 200\n1.00000 184\n2.00000 2147483647\n");
  // Sampled only: x = 2 asks the order of its highest y (250, held at 200) and stays
  // short of the target, its cells sampled; the other points as before.
  Sandbox sampled;
  const RunResult s = sampled.run_with_args("goe_pout",
                                            {"--engine", "ensemble", "--bias-target", "0.004",
                                             "--max-nn", "200", "--orders", "nn", "--sampled-only"},
                                            deck);
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(sampled.read("nn"), "0.00000 200\n1.00000 184\n2.00000 200\n");
  EXPECT_NE(s.err.find("x = 2: the bias target 0.004 is not reached"), std::string::npos) << s.err;
  EXPECT_EQ(s.err.find("large-spreading-width limit"), std::string::npos) << s.err;
  const std::vector<double> sampled_means = table_values(sampled.read("fort.13"));
  ASSERT_EQ(sampled_means.size(), 6u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(sampled_means[j], means[j]) << j;  // the same draws
  EXPECT_LT(sampled_means[5], means[5] - 0.001);  // the bias of nn = 200 at x = 2, y = 0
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
      {{"--sampled-only"}, "--sampled-only is an option of the ensemble engine"},
      {{"--engine", "ensemble", "--sampled-only"}, "--sampled-only goes with --bias-target"},
      {{"--engine", "ensemble", "--bias-target", "0.01", "--sampled-only=yes"}, "--sampled-only"},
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
