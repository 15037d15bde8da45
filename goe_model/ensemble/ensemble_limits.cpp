#include "ensemble_limits.h"

#include <cmath>

namespace goe::ensemble {

namespace {

constexpr double kPi = 3.14159265358979323846;

// E[z^2/sqrt(1 + kappa z^2)] for z ~ N(0, 1): 2 int_0^oo phi(z) z^2/sqrt(1 + kappa z^2)
// dz by Simpson's rule on [0, 14] (phi(14) ~ 1e-43) with 4096 intervals; the integrand is
// smooth, so the error is far below 1e-12 for kappa up to about 1e6, and beyond that the
// part below the bend z ~ 1/sqrt(kappa) carries a relative 1/kappa of the value only.
double porter_thomas_mean(double kappa) {
  constexpr int kIntervals = 4096;
  constexpr double kTop = 14.0;
  const double h = kTop / kIntervals;
  auto f = [kappa](double z) {
    const double z2 = z * z;
    return std::exp(-0.5 * z2) * z2 / std::sqrt(1.0 + kappa * z2);
  };
  double sum = f(0.0) + f(kTop);
  for (int i = 1; i < kIntervals; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(i * h);
  return 2.0 * (sum * h / 3.0) / std::sqrt(2.0 * kPi);
}

}  // namespace

double large_width_limit(double x, double y) {
  return porter_thomas_mean((2.0 / kPi) * std::pow(10.0, y - x));
}

double sqrt_law(double x, double y, int fixed_coupling, int nn) {
  double p = std::pow(10.0, 0.5 * (x - y));
  if (fixed_coupling != 0) {
    const double m = (double)(nn - 1);
    p *= std::sqrt(m) * std::exp(std::lgamma(0.5 * m) - std::lgamma(0.5 * (m + 1.0))) /
         std::sqrt(kPi);
  }
  return p;
}

// Calibration (nn 200..1600 at x = 2.5, 100 realisations, seed 77; the point
// x = 3, y = 0.3 as a check): the bias b of log10 <P> against the large-spreading-width
// limit per unit of f (1 + R) at nn = 1600 (f = 0.099) is 0.0003/1.1, 0.0025/2,
// 0.0050/3, 0.0243/11, 0.187/101 at y = -1, 0, 0.3, 1, 2, so at most 0.0022; at larger
// f it grows (0.0045 at nn 400, y 1) and at smaller f it falls (b ~ nn^-1.3 .. nn^-1.7
// between nn 400 and 1600), so A = 0.0025 bounds the small targets asked for.
// Check at x = 3 (100 realisations): log10 <P> at y = 0.3 is -0.00360(5) at nn = 1000
// (bias 0.0028); the estimate for target 0.002 is nn = 1875, where the bias is 0.0006;
// at y = 1 and 2 the bias at nn = 1875 is 0.0030 and 0.0256, and the estimates 6875
// and 63125 lie well beyond where the measured fall (nn^-1.3 or steeper) meets 0.002.
constexpr double kBiasPerFraction = 0.0025;

double nn_for_bias(double x, double target, double y) {
  const double nn =
      kBiasPerFraction * (1.0 + std::pow(10.0, y)) * std::pow(10.0, x) / (2.0 * target);
  return nn < 2.0 ? 2.0 : std::ceil(nn);
}

}  // namespace goe::ensemble
