// The sampler's <P> against the published limits of the model (limits.h): the
// square-root law for Gamma_down << D and the large-spreading-width limit for
// Gamma_down >> D. Tens of thousands of realisations: labelled slow.
#include <gtest/gtest.h>

#include <algorithm>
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

// |<P> - limit| / standard error at every y of a row, for the sampler with its coupling
// scale v times `v_scale` (1: the model; else a deliberately wrong ensemble), drawn as
// outer point ix.
std::vector<double> deviations(const LimitRow& row, int ix, double v_scale) {
  std::vector<double> r;
  for (double y : row.y) r.push_back(std::pow(10.0, y));
  const int ny = (int)r.size();
  std::vector<double> mean(ny), var(ny), sem(ny);
  const double v = v_scale * std::sqrt(std::pow(10.0, row.x) / (2 * kPi));
  std::vector<double> out;
  if (!point_moments(EnsembleSetup{row.nn, row.fixed_coupling, row.alt_scale, 31}, ix, v, row.nstep,
                     r.data(), ny, mean.data(), var.data(), sem.data())) {
    ADD_FAILURE() << "the solver failed";
    return out;
  }
  for (int j = 0; j < ny; ++j) {
    const double limit =
        row.sqrt_law ? sqrt_law(row.x, row.y[j], row.fixed_coupling, row.nn)
                     : large_width_limit(row.x, row.y[j], row.fixed_coupling, row.alt_scale);
    out.push_back(std::fabs(mean[j] - limit) / sem[j]);
  }
  return out;
}

const LimitRow kRows[] = {
    {"sqrt_law_random", 101, 0, 0, 6000, -4.0, {-1.0, 0.0, 1.0, 2.0}, true},
    {"sqrt_law_fixed", 101, 1, 0, 6000, -4.0, {-1.0, 0.0, 1.0, 2.0}, true},
    {"large_width", 400, 0, 0, 400, 1.0, {-3.0, -2.0, -1.0, 0.0}, false},
    {"large_width_fixed", 400, 1, 0, 400, 1.0, {-3.0, -2.0, -1.0, 0.0}, false},
    {"large_width_alt_scale", 400, 0, 1, 400, 1.0, {-3.0, -2.0, -1.0, 0.0}, false},
};

// The sampler's <P> along one x row within 3 standard errors of the limit at every y.
// x = -4: Gamma_down = 1e-4 D, the law's relative error O(sqrt(Gamma_down/D)) = 1 %
// against standard errors of 2 to 5 %, and y >= -1 keeps Gamma_down << R D.
// x = 1: Gamma_down = 10 D in an ND band of radius 2 nn/pi = 255 D; y <= 0, where the
// finite-size bias (it grows with R) stays below the errors of 400 realisations; the
// fixed couplings and the alternative ND scale change the limit's kappa by pi/2 and
// 1/(sqrt2 0.9)^2 (at y = 0 <P> 0.88 and 0.95 against 0.92).
TEST(EnsembleLimits, SamplerMeetsPublishedLimits) {
  int ix = 0;
  for (const LimitRow& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::vector<double> d = deviations(row, ix++, 1.0);
    for (size_t j = 0; j < d.size(); ++j)
      EXPECT_LT(d[j], 3.0) << "y " << row.y[j] << ": |<P> - limit| / error " << d[j];
  }
}

// The same judgement rejects an ensemble whose coupling scale is off by 10 per cent (v
// times 1.1: Gamma_down, which goes with v^2, 21 % high) on the rows of the
// large-spreading-width limit: at some y of each row (an independent stream and setup)
// the deviation passes 3 standard errors. The same seed and points as the test above.
// Measured power: v times 1.05 is rejected on one of these rows of three (2.5 and 2.95
// standard errors on the others); the square-root-law rows, whose errors are 2 to 5 %,
// pass v times 1.1 (2.9 and 2.1 standard errors), so they are not judged here.
TEST(EnsembleLimits, RejectsCouplingScaleOffByTenPercent) {
  int ix = 0;
  for (const LimitRow& row : kRows) {
    const int point = ix++;
    if (row.sqrt_law) continue;
    SCOPED_TRACE(row.name);
    const std::vector<double> d = deviations(row, point, 1.1);
    double worst = 0;
    for (double dev : d) worst = std::max(worst, dev);
    EXPECT_GT(worst, 3.0) << "the wrong ensemble passes";
  }
}

}  // namespace
}  // namespace goe::ensemble
