// The ensemble engine's unbiased mode is converged where it says so: with
// `--bias-target F --max-nn N`, an outer point whose order the target sets below N is
// sampled as with any larger cap, so the same run with `--max-nn 2N` moves no cell by
// more than 3 standard errors (the two runs' --standard-error files, in quadrature, and
// fort.13's printing); where N holds a point below the order its target asks (the run
// says so on standard error), doubling N moves cells by far more.
//
// The two runs share the seed: realisation k of outer point ix draws the stream
// (seed, ix, k) in both. At a point sampled at the same order in both, the realisations
// are the same and the cells agree to the last bit (z = 0): a change there would mean
// the cap reaches into the orders or the streams below it. At a point held at N in the
// first run and sampled higher in the second, the two matrices are drawn from the same
// deviates, the first of them the ND diagonal next to the SD state (T22): P rises as
// that state comes near the SD energy 0 in both, so the two P_k are positively
// correlated and the spread of their difference is below the sum in quadrature. Judging
// by that sum is conservative, and the held case still fails it by far.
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

// A small mesh: x = 0, 1, 2 and y = -1, 0 (the highest y, where the bias is estimated,
// at 0). For F = 0.001 the target asks nn = 0.0025 (1 + 10^0) 10^x/(2 F) = 2.5 10^x:
// below the deck's 20 at x = 0, 25 at x = 1, 250 at x = 2.
constexpr int kNy = 2;
DeckNumbers unbiased_deck() {
  DeckNumbers d;
  d.nstep = 200;
  d.nn = 20;
  d.x_low = 0;
  d.x_high = 2;
  d.x_step = 1;
  d.y_low = -1;
  d.y_high = 0;
  d.y_step = 1;
  return d;
}

struct UnbiasedTable {
  std::vector<std::vector<double>> log_p, se;  // fort.13 and the standard-error file
  std::vector<int> orders;                     // nn of each outer point (--orders)
};

UnbiasedTable run_unbiased(double target, int max_nn) {
  Sandbox box;
  const RunResult r = box.run_with_args(
      "goe_pout",
      {"--engine", "ensemble", "--seed", "5", "--bias-target", std::to_string(target), "--max-nn",
       std::to_string(max_nn), "--standard-error", "se", "--orders", "nn"},
      deck_text(unbiased_deck()));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  UnbiasedTable t;
  t.log_p = table_rows(box.read("fort.13"), kNy);
  t.se = table_rows(box.read("se"), kNy);
  std::istringstream orders(box.read("nn"));
  double x;
  for (int nn; orders >> x >> nn;) t.orders.push_back(nn);
  return t;
}

// The largest |z| of a cell between two tables of the same mesh: the difference of the
// means <P> over the standard errors and fort.13's rounding of both, in quadrature.
double largest_z(const UnbiasedTable& a, const UnbiasedTable& b) {
  double max_z = 0;
  for (std::size_t ix = 0; ix < a.log_p.size(); ++ix) {
    for (int j = 0; j < kNy; ++j) {
      const double pa = std::pow(10.0, a.log_p[ix][j]), pb = std::pow(10.0, b.log_p[ix][j]);
      const double var = a.se[ix][j] * a.se[ix][j] + b.se[ix][j] * b.se[ix][j] +
                         printing_variance(pa) + printing_variance(pb);
      max_z = std::max(max_z, std::fabs(pa - pb) / std::sqrt(var));
    }
  }
  return max_z;
}

struct DoublingCase {
  const char* what;
  double target;
  int max_nn;
  bool converged;  // every order set below max_nn (else one held at it)
};

TEST(UnbiasedMode, DoublingTheLargestOrderMovesCellsOnlyWhereItHeldOne) {
  const DoublingCase cases[] = {
      {"orders set below N (20, 25, 250 of 400)", 0.001, 400, true},
      {"x = 2 held at N = 100, below the 250 its target asks", 0.001, 100, false},
  };
  for (const DoublingCase& c : cases) {
    const UnbiasedTable once = run_unbiased(c.target, c.max_nn);
    const UnbiasedTable doubled = run_unbiased(c.target, 2 * c.max_nn);
    ASSERT_EQ(once.log_p.size(), 3u) << c.what;
    ASSERT_EQ(once.se.size(), 3u) << c.what;
    ASSERT_EQ(doubled.log_p.size(), 3u) << c.what;
    ASSERT_EQ(doubled.se.size(), 3u) << c.what;
    ASSERT_EQ(once.orders.size(), 3u) << c.what;
    // The case is what it says: the largest order reaches max_nn only when held.
    const int largest = *std::max_element(once.orders.begin(), once.orders.end());
    EXPECT_EQ(largest < c.max_nn, c.converged) << c.what << ": largest order " << largest;
    const double z = largest_z(once, doubled);
    std::printf("%s: largest |z| %.3g\n", c.what, z);
    if (c.converged)
      EXPECT_LE(z, 3.0) << c.what;
    else
      EXPECT_GT(z, 3.0) << c.what;
  }
}

}  // namespace
}  // namespace goe::ensemble
