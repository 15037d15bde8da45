// The closed limits of <P> and the sampler against them: the square-root law for
// Gamma_down << D, the large-spreading-width limit for Gamma_down >> D (both from the
// derivations in limits.h), and the order estimate of the finite-size bias.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ensemble.h"
#include "ensemble_limits.h"

namespace goe::ensemble {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The quadrature of E[xi/sqrt(1 + kappa xi)] against its series for small kappa,
// 1 - (3/2) k + (45/8) k^2 - (525/16) k^3 + (33075/128) k^4 (moments 1, 3, 15, 105, 945
// of chi^2_1; the next term is 2.6e-12 at k = 1e-3), and its
// leading term sqrt(2/(pi kappa)) for large kappa; a function of x - y alone.
TEST(EnsembleLimits, LargeWidthLimitClosedForms) {
  for (double k : {1e-6, 1e-4, 1e-3}) {
    const double series =
        1 - 1.5 * k + 45.0 / 8 * k * k - 525.0 / 16 * k * k * k + 33075.0 / 128 * k * k * k * k;
    const double x = 0.0, y = std::log10(k * kPi / 2);
    EXPECT_NEAR(large_width_limit(x, y), series, 1e-11) << k;
    EXPECT_DOUBLE_EQ(large_width_limit(x + 2.5, y + 2.5), large_width_limit(x, y));
  }
  for (double k : {1e4, 1e6, 1e8}) {
    const double y = std::log10(k * kPi / 2);
    EXPECT_NEAR(large_width_limit(0.0, y) / std::sqrt(2 / (kPi * k)), 1.0, 20.0 / std::sqrt(k))
        << k;
  }
}

// The square-root law's coupling factor: random couplings 10^((x-y)/2) exactly; fixed
// couplings times sqrt(m) Gamma(m/2)/(sqrt(pi) Gamma((m+1)/2)): 1 at m = 1 (the single
// coupling |c| = sqrt(2/pi) V equals E|v| of random ones), sqrt(2/pi) as m -> oo.
TEST(EnsembleLimits, SqrtLawCouplingFactor) {
  EXPECT_DOUBLE_EQ(sqrt_law(-3, 1, 0, 101), std::pow(10.0, -2.0));
  EXPECT_NEAR(sqrt_law(-3, 1, 1, 2) / sqrt_law(-3, 1, 0, 2), 1.0, 1e-14);
  EXPECT_NEAR(sqrt_law(-3, 1, 1, 1000001) / sqrt_law(-3, 1, 0, 2), std::sqrt(2 / kPi), 1e-6);
}

// The order estimate is conservative over the engine's measured biases: with the bias b
// measured at order nn (against 8 nn or more, independent seeds; ensemble_limits.cpp)
// taken as the target, it asks at least nn. A table of the measured points with b in the
// targets' range 0.001..0.01 dex, every x row and the highest y of each. (The earlier
// estimate 0.0025 (1 + R) 10^x/(2F) asks 135 at x = 2, y = 0 for b = 0.00186 at nn = 250,
// and 7 at x = 1, y = 0.5 for 0.00836 at nn = 100.) Then: monotonic in each argument, the
// band floor 2.5 10^x where the target asks less, at least 2.
TEST(EnsembleLimits, OrderForBiasTarget) {
  struct Measured {
    double x, y;
    int nn;
    double bias;  // dex
  };
  // The last five at large kappa (64, 6.4, 0.64, 2000, 200): nn = 4000 against 16000
  // (and 64000 at x = 2), extrapolated in 1/nn; at x = 0 and 0.5 400 realisations each.
  const Measured measured[] = {
      {1.0, -1.0, 25, 0.00235}, {1.0, 0.0, 100, 0.00323}, {1.0, 0.5, 100, 0.00836},
      {1.5, 0.0, 158, 0.00227}, {1.5, 0.0, 79, 0.00595},  {1.5, 0.5, 158, 0.00655},
      {2.0, 0.0, 250, 0.00186}, {2.0, 0.5, 500, 0.00211}, {2.0, 1.0, 500, 0.00618},
      {0.5, -1.0, 16, 0.00432}, {0.5, -0.5, 32, 0.00486}, {2.5, 1.0, 790, 0.00532},
      {1.0, 3.0, 4000, 0.0095}, {1.5, 2.5, 4000, 0.0070}, {2.0, 2.0, 4000, 0.0047},
      {0.0, 3.5, 4000, 0.0053}, {0.5, 3.0, 4000, 0.0059},
  };
  for (const Measured& m : measured)
    EXPECT_GE(nn_for_bias(m.x, m.bias, m.y), m.nn) << "x " << m.x << ", y " << m.y;
  EXPECT_GT(nn_for_bias(1.0, 0.001, 0.3), nn_for_bias(1.0, 0.002, 0.3));
  EXPECT_GT(nn_for_bias(3.1, 0.002, 0.3), nn_for_bias(3.0, 0.002, 0.3));
  EXPECT_GT(nn_for_bias(1.0, 0.002, 1.0), nn_for_bias(1.0, 0.002, 0.3));
  EXPECT_EQ(nn_for_bias(3.0, 0.01, -1.0), 2500.0);
  EXPECT_EQ(nn_for_bias(-5.0, 0.002, -3.0), 2.0);
}

}  // namespace
}  // namespace goe::ensemble
