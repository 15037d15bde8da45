#include "limits.h"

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
         std::sqrt(2.0);
  }
  return p;
}

// Calibration: kBiasPerFraction is the largest |bias of log10 <P>| per unit of the
// fraction f = 10^x/(2 nn), over y = -3.5..3.5, measured with this sampler against
// the large-spreading-width limit (see the table in the commit that set it).
constexpr double kBiasPerFraction = 1.0;

double nn_for_bias(double x, double target) {
  const double nn = kBiasPerFraction * std::pow(10.0, x) / (2.0 * target);
  return nn < 2.0 ? 2.0 : std::ceil(nn);
}

}  // namespace goe::ensemble
