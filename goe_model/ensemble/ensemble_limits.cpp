#include "ensemble_limits.h"

#include <cmath>

namespace goe::ensemble {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The limit's error against the sampler's nn -> oo mean, measured: log10 <P> at nn = 4000
// and 16000 (200 realisations each, seed 7), x = 1 .. 2.5, y = -3.5 .. 3.5 by 0.5,
// extrapolated in 1/nn, minus log10 of the limit. The largest |difference| per x row
// (dex) with its standard error; the extrapolation overshoots where the bias is large,
// since the bias falls faster than 1/nn at small strength fractions (nn_for_bias):
//     x = 1: 0.0021 (0.0027)   1.5: 0.0006 (0.0015)   2: 0.0008 (0.0008)   2.5: 0.0009 (0.0005)
// At nn = 16000 itself the means lie below the limit by up to 0.0028, 0.0063, 0.0099 and
// 0.0170 dex (each at y = 3.5): the finite-size bias. At x = 2, nn = 64000 (100
// realisations, seed 8) the largest difference is -0.0027 dex at y = 3.5 (4000: -0.042,
// 16000: -0.0099: the bias falling as 1/nn), and extrapolated from 16000 and 64000 at
// most 0.0006 dex at every y from -0.5 to 3.5. The limit's own error is of order
// D/Gamma_down (the SD weights' 1 - w, which it drops), bounded by 0.05 10^-x dex:
// 0.005 at x = 1, 5e-5 at x = 3.
constexpr double kLimitErrorPerWidth = 0.05;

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

double large_width_limit(double x, double y) { return large_width_limit(x, y, 0, 0); }

double large_width_limit(double x, double y, int fixed_coupling, int alt_scale) {
  const double rho0 = alt_scale != 0 ? std::sqrt(2.0) * 0.9 : 1.0;
  const double mode = fixed_coupling != 0 ? kPi / 2.0 : 1.0;
  return porter_thomas_mean((2.0 / kPi) * std::pow(10.0, y - x) * mode / (rho0 * rho0));
}

double large_width_error(double x) { return kLimitErrorPerWidth * std::pow(10.0, -x); }

double sqrt_law(double x, double y, int fixed_coupling, int nn) {
  double p = std::pow(10.0, 0.5 * (x - y));
  if (fixed_coupling != 0) {
    const double m = (double)(nn - 1);
    p *= std::sqrt(m) * std::exp(std::lgamma(0.5 * m) - std::lgamma(0.5 * (m + 1.0))) /
         std::sqrt(kPi);
  }
  return p;
}

// The rule, measured against the engine itself: the bias b = log10 <P>(nn_ref) -
// log10 <P>(nn) (dex) against a run of nn_ref >= 8 nn with an independent seed, 1000 to
// 40000 realisations per run (errors from --standard-error, at most 0.0005 dex), shows
// b = C f g(kappa) with
//   f = 10^x/(2 nn)  (the fraction of the SD strength beyond the ND band),
//   kappa = (2/pi) 10^(y - x) = 2 Gamma_S D/(pi Gamma_N Gamma_down),
//   g(kappa) = kappa/sqrt(1 + kappa),
// and C a slow function of f and x: largest at small kappa, smallest where kappa >> 1
// (the square-root law). Why: with kappa << 1, <P> = 1 - (3/2) kappa + ..., the second
// moment of the SD weights; the semicircle thins the level density away from the
// centre, which spreads the Lorentzian's tail over fewer levels, and that tail holds a
// fraction of order f of the strength: a shift of <P> of order kappa f. (Not 10^x/nn
// times a function of R: at f = 0.2, y = 0 the bias is 0.0197, 0.0060, 0.0019 at
// x = 1, 1.5, 2.) Measured b (dex, error in units of 1e-5) and C = b/(f g):
//     x    nn     f      y = -1      -0.5        0           0.5         1
//   0.5    16   0.10   0.00432(8)  0.01137(18) 0.02611(32) 0.05333(43) 0.10070(46)
//   0.5    32   0.05   0.00183(7)  0.00486(16) 0.01122(30) 0.02309(41) 0.04460(43)
//   1.0    25   0.20   0.00235(2)  0.00706(5)  0.01965(11) 0.04853(20) 0.10409(26)
//   1.0    50   0.10   0.00093(2)  0.00279(4)  0.00789(10) 0.02002(18) 0.04511(24)
//   1.0   100   0.05   0.00037(1)  0.00113(4)  0.00323(9)  0.00836(17) 0.01935(23)
//   1.0   200   0.025  0.00012(3)  0.00036(8)  0.00113(18) 0.00328(33) 0.00838(44)
//   1.5    79   0.20   0.00063(0)  0.00196(1)  0.00595(4)  0.01693(9)  0.04313(15)
//   1.5   158   0.10   0.00024(0)  0.00075(1)  0.00227(3)  0.00655(8)  0.01712(14)
//   2.0   100   0.50   0.00125(1)  0.00389(2)  0.01174(6)  0.03298(14) 0.08080(26)
//   2.0   250   0.20   0.00019(0)  0.00060(0)  0.00186(1)  0.00565(4)  0.01625(9)
//   2.0   500   0.10   0.00007(0)  0.00022(0)  0.00069(1)  0.00211(4)  0.00618(9)
//   2.5   790   0.20   0.00005(0)  0.00018(0)  0.00055(0)  0.00174(2)  0.00532(4)
//   3.0  1000   0.50   0.00014(0)  0.00045(0)  0.00138(1)  0.00427(3)  0.01267(7)
// (y = 1.5, 2 and x = 0 in the commit that set the rule.) C at f <= 0.2: at most 1.41,
// 1.49, 1.56, 1.85, 2.81, 6.1 at x = 2.5, 2, 1.5, 1, 0.5, 0 (the excess of order
// D/Gamma_down = 10^-x); it falls with f in every column (1.17 at f = 0.05, 0.73 at
// 0.025, x = 1) and rises fast beyond f = 0.2 (4.4 at f = 0.5, 10 to 18 at f = 1 to 5).
// The excess belongs to small kappa: C falls as kappa grows (x = 0.5, f = 0.1: 2.17 at
// kappa = 0.02, 0.87 at 2.0, 0.66 at 20; x = 1, f = 0.2: 1.85 at 0.006, 0.69 at 6.4),
// and at large kappa it lies at 0.75 to 0.97 (nn = 4000 against 16000 and 64000, x = 1
// to 2.5, kappa = 6 to 200; x = 0 and 0.5 at kappa = 2000 and 640: 0.95 and 0.94, the
// bias 0.0053(19) and 0.0094(15) dex at y = 3.5). Hence b <= A f g with
// A = 2 (1 + 2 10^-x/(1 + kappa)) for f <= kMaxFraction = 0.2 (10^-x held at 1 for x < 0,
// below the measured points, where the ND levels barely mix), and the order that meets a
// target F,
//   nn = max(10^x/(2 kMaxFraction), A g(kappa) 10^x/(2F))
//      = max(2.5 10^x, A R/(pi F sqrt(1 + kappa))),
// asks at least the measured nn for every measured b in 0.001..0.01 taken as the target,
// and more the smaller the target (C < A there): up to about twice the nn needed.
constexpr double kBiasPerFraction = 2.0;
constexpr double kMaxFraction = 0.2;

double nn_for_bias(double x, double target, double y) {
  const double kappa = (2.0 / kPi) * std::pow(10.0, y - x);
  // The excess of order D/Gamma_down, measured down to x = 0 and held there below.
  const double excess = 2.0 * (x > 0 ? std::pow(10.0, -x) : 1.0) / (1.0 + kappa);
  const double a = kBiasPerFraction * (1.0 + excess);
  const double by_target = a * kappa / std::sqrt(1.0 + kappa) * std::pow(10.0, x) / (2.0 * target);
  const double by_band = std::pow(10.0, x) / (2.0 * kMaxFraction);
  const double nn = by_target > by_band ? by_target : by_band;
  return nn < 2.0 ? 2.0 : std::ceil(nn);
}

}  // namespace goe::ensemble
