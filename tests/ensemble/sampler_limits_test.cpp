// The sampler's <P> against the published limits of the model (limits.h): the
// square-root law for Gamma_down << D and the large-spreading-width limit for
// Gamma_down >> D. Tens of thousands of realisations: labelled slow.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ensemble.h"
#include "ensemble_limits.h"

namespace goe::ensemble {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct LimitRow {
  const char* name;
  int nn, fixed_coupling, alt_scale, nstep;
  double x;
  std::vector<double> y;
  bool sqrt_law;  // else the large-spreading-width limit
};

// The sampler's <P> along one x row within 3 standard errors of the limit at every y.
// x = -4: Gamma_down = 1e-4 D, the law's relative error O(sqrt(Gamma_down/D)) = 1 %
// against standard errors of 2 to 5 %, and y >= -1 keeps Gamma_down << R D.
// x = 1: Gamma_down = 10 D in an ND band of radius 2 nn/pi = 255 D; y <= 0, where the
// finite-size bias (it grows with R) stays below the errors of 400 realisations; the
// fixed couplings and the alternative ND scale change the limit's kappa by pi/2 and
// 1/(sqrt2 0.9)^2 (at y = 0 <P> 0.88 and 0.95 against 0.92).
TEST(EnsembleLimits, SamplerMeetsPublishedLimits) {
  const LimitRow rows[] = {
      {"sqrt_law_random", 101, 0, 0, 6000, -4.0, {-1.0, 0.0, 1.0, 2.0}, true},
      {"sqrt_law_fixed", 101, 1, 0, 6000, -4.0, {-1.0, 0.0, 1.0, 2.0}, true},
      {"large_width", 400, 0, 0, 400, 1.0, {-3.0, -2.0, -1.0, 0.0}, false},
      {"large_width_fixed", 400, 1, 0, 400, 1.0, {-3.0, -2.0, -1.0, 0.0}, false},
      {"large_width_alt_scale", 400, 0, 1, 400, 1.0, {-3.0, -2.0, -1.0, 0.0}, false},
  };
  int ix = 0;
  for (const LimitRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> r;
    for (double y : row.y) r.push_back(std::pow(10.0, y));
    const int ny = (int)r.size();
    std::vector<double> mean(ny), var(ny), sem(ny);
    const double v = std::sqrt(std::pow(10.0, row.x) / (2 * kPi));
    ASSERT_TRUE(point_moments(EnsembleSetup{row.nn, row.fixed_coupling, row.alt_scale, 31}, ix++, v,
                              row.nstep, r.data(), ny, mean.data(), var.data(), sem.data()));
    for (int j = 0; j < ny; ++j) {
      const double limit =
          row.sqrt_law ? sqrt_law(row.x, row.y[j], row.fixed_coupling, row.nn)
                       : large_width_limit(row.x, row.y[j], row.fixed_coupling, row.alt_scale);
      EXPECT_LT(std::fabs(mean[j] - limit), 3 * sem[j])
          << "y " << row.y[j] << ": <P> " << mean[j] << " +- " << sem[j] << ", limit " << limit;
    }
  }
}

}  // namespace
}  // namespace goe::ensemble
