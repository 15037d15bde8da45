// The ensemble engine's unbiased mode meets its target: with `--bias-target F`, every
// cell of log10 <P> lies within F dex of the same mesh sampled at four times every order
// (`--bias-target F/4`, whose own bias is about a quarter of the first's or less), up to
// 3 standard errors of the difference. Finite nn biases log10 <P> low, so the difference
// reference - run is the bias of the run less that of the reference.
//
// Every cell sampled (--sampled-only: at F = 0.002 the large-spreading-width limit could
// take x = 1.5 and 2). The mesh: x = 1, 1.5, 2 and y = -1, 0 (the estimate at the highest
// y, 0), F = 0.002:
// the target sets every order (367, 335, 324, above the floor 2.5 10^x), and the
// reference takes 1467, 1339, 1295. The deliberately loose rule of the rejected case
// (the orders of target 4F standing in for F: 92, 84, 250, f = 0.054, 0.19, 0.2) leaves
// biases of about 0.004, 0.0055, 0.0019 dex at y = 0 (ensemble_limits.cpp's table).
// Figures (seeds 31, 32, 33): the accepted case's largest difference 0.0011 dex,
// (|difference| - F)/sigma at most -2.5; the rejected case's 0.0055 dex and 16.
//
// Errors: the two runs have independent seeds; each cell's standard error from
// --standard-error (of <P>, converted to dex by 1/(<P> ln 10)) and fort.13's rounding, in
// quadrature. The cells of one x row share realisations, so the bound of each cell is
// loose (3 sigma, with the target added): the rejected case exceeds it by several
// sigma at one cell, the accepted case stays far inside at all six.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "goe_pout_outputs.h"
#include "run_program.h"

namespace goe::ensemble {
namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

constexpr int kNx = 3, kNy = 2;
constexpr double kTarget = 0.002;  // dex

// 600 realisations per point; the deck's nn (2) lies below every order the target sets.
DeckNumbers convergence_deck() {
  DeckNumbers d;
  d.nstep = 600;
  d.nn = 2;
  d.x_low = 1;
  d.x_high = 2;
  d.x_step = 0.5;
  d.y_low = -1;
  d.y_high = 0;
  d.y_step = 1;
  return d;
}

struct UnbiasedTable {
  std::vector<std::vector<double>> log_p, se;  // fort.13 and the standard-error file
  std::vector<int> orders;                     // nn of each outer point (--orders)
};

UnbiasedTable run_unbiased(double target, int seed) {
  Sandbox box;
  const RunResult r =
      box.run_with_args("goe_pout",
                        {"--engine", "ensemble", "--seed", std::to_string(seed), "--bias-target",
                         std::to_string(target), "--max-nn", "100000", "--standard-error", "se",
                         "--orders", "nn", "--sampled-only"},
                        deck_text(convergence_deck()));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  UnbiasedTable t;
  t.log_p = table_rows(box.read("fort.13"), kNy);
  t.se = table_rows(box.read("se"), kNy);
  std::istringstream orders(box.read("nn"));
  double x;
  for (int nn; orders >> x >> nn;) t.orders.push_back(nn);
  return t;
}

struct Excess {
  double z = 0;     // the largest (difference - F)/sigma over the cells
  double diff = 0;  // the largest |difference| of log10 <P> (dex)
};

// Each cell's difference of log10 <P>, reference - run, against F and its sigma in dex.
Excess largest_excess(const UnbiasedTable& run, const UnbiasedTable& reference) {
  const double ln10 = std::log(10.0);
  Excess e;
  e.z = -1e300;
  for (int ix = 0; ix < kNx; ++ix) {
    for (int j = 0; j < kNy; ++j) {
      const double la = run.log_p[ix][j], lb = reference.log_p[ix][j];
      const double pa = std::pow(10.0, la), pb = std::pow(10.0, lb);
      const double var_p_a = run.se[ix][j] * run.se[ix][j] + printing_variance(pa);
      const double var_p_b = reference.se[ix][j] * reference.se[ix][j] + printing_variance(pb);
      const double sigma = std::sqrt(var_p_a / (pa * pa) + var_p_b / (pb * pb)) / ln10;  // dex
      const double d = lb - la;
      e.z = std::max(e.z, (std::fabs(d) - kTarget) / sigma);
      e.diff = std::max(e.diff, std::fabs(d));
    }
  }
  return e;
}

struct ConvergenceCase {
  const char* what;
  double run_target;  // the target whose orders are judged against F
  int seed;
  bool meets;
};

TEST(UnbiasedMode, MeetsItsTargetAgainstFourTimesTheOrder) {
  const UnbiasedTable reference = run_unbiased(kTarget / 4, 31);
  ASSERT_EQ(reference.log_p.size(), (std::size_t)kNx);
  ASSERT_EQ(reference.se.size(), (std::size_t)kNx);
  ASSERT_EQ(reference.orders.size(), (std::size_t)kNx);
  const ConvergenceCase cases[] = {
      {"the orders of target F", kTarget, 32, true},
      {"the orders of target 4F standing in for F", 4 * kTarget, 33, false},
  };
  for (const ConvergenceCase& c : cases) {
    const UnbiasedTable run = run_unbiased(c.run_target, c.seed);
    ASSERT_EQ(run.log_p.size(), (std::size_t)kNx) << c.what;
    ASSERT_EQ(run.se.size(), (std::size_t)kNx) << c.what;
    ASSERT_EQ(run.orders.size(), (std::size_t)kNx) << c.what;
    // The reference is what it says: about four times every order of target F.
    if (c.meets) {
      for (int ix = 0; ix < kNx; ++ix)
        EXPECT_GE(reference.orders[ix], 3.9 * run.orders[ix]) << c.what << ", point " << ix;
    }
    const Excess e = largest_excess(run, reference);
    std::printf("%s: largest difference %.5f dex, largest (|difference| - F)/sigma %.2f\n", c.what,
                e.diff, e.z);
    if (c.meets)
      EXPECT_LE(e.z, 3.0) << c.what;
    else
      EXPECT_GT(e.z, 3.0) << c.what;
  }
}

}  // namespace
}  // namespace goe::ensemble
