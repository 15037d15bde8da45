// The finite-size limit of a GOE table: the x = log10(Gamma_down/D) above which the ND
// block of order nn biases the mean decay-out probability <P> at y = log10(Gamma_S/Gamma_N)
// by more than the statistical error of nstep realisations,
//   x_limit(y) = log10(2 nn/((1 + 10^y) sqrt(nstep))).
// goe_pout warns with it (goe_model/io/finite_size.h derives it); the evaluators flag the
// cells beyond it. Header only: both sides use the one formula without linking each other.
#pragma once
#include <cmath>

namespace tables {

// log10(1 + 10^y), without overflow for any finite y.
inline double log10_one_plus_ratio(double y) {
  // Beyond y = 17 the 1 is below the rounding of 10^y, and 10^y itself would overflow
  // past y = 308.
  return y > 17.0 ? y : std::log10(1.0 + std::pow(10.0, y));
}

// x_limit(y) for an ND block of order nn and nstep realisations; nn, nstep >= 1.
inline double finite_size_x_limit(int nn, int nstep, double y) {
  const double root = std::sqrt((double)nstep);
  if (y > 17.0) return std::log10(2.0 * (double)nn / root) - log10_one_plus_ratio(y);
  return std::log10(2.0 * (double)nn / ((1.0 + std::pow(10.0, y)) * root));
}

}  // namespace tables
