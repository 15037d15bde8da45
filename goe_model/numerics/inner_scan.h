// The decay-out probability of the inner scan, one formula for both engines: for inner
// point y, R = 10^y, and for realisation k with SD weights w_i = wstore(k, i),
//   P_k = sum_i w_i (q_i/(q_i + w_i R)),  q_i = 1 - w_i,
// averaged over the realisations: pmean = <P>, pvar = <P^2> - <P>^2, and, when asked,
// the standard error of the mean s = sqrt(sum_k (P_k - <P>)^2 / (n (n - 1))).
#pragma once
#include <cmath>
#include <limits>

namespace goe {

// R = g2g1 = Gamma_S/Gamma_N of inner point y: 10^y in double, rounded to float.
inline float width_ratio(float y) { return (float)std::pow(10.0, (double)y); }

// p + w (q/(q + w R)), q = 1 - w in float: the state fed with probability w leaves into
// the ND states with probability q/(q + w R). Quotient and sum each rounded once from
// double; r is R (a float) widened.
inline float add_decay_term(float p, float w, double r) {
  const float q = 1.0f - w;
  const float out = (float)((double)q / ((double)q + (double)w * r));
  return (float)((double)p + (double)w * (double)out);
}

// Sums of P and P^2 over the realisations, in realisation order, each rounded to float.
struct DecayMoments {
  float sum = 0.0f, sumsq = 0.0f;
  void add(float p) {
    sum = (float)((double)sum + (double)p);
    sumsq = (float)((double)sumsq + (double)p * (double)p);
  }
  // mean = sum/nstep and var = sumsq/nstep - mean^2, the mean rounded before it is
  // squared, the mean of squares before the subtraction.
  void finish(int nstep, float* mean, float* var) const {
    const float m = (float)((double)sum / (double)nstep);
    const float mean_sq = (float)((double)sumsq / (double)nstep);
    *mean = m;
    *var = (float)((double)mean_sq - (double)m * (double)m);
  }
};

// The standard error of the mean of p[0..n-1], the P_k of the realisations in order:
//   s = sqrt( sum_k (P_k - m)^2 / (n (n - 1)) ),  m = sum_k P_k / n,
// in double, in two passes over the stored values. pvar's <P^2> - <P>^2 in float
// cancels to rounding noise (or below zero) once the spread of P is under about 1e-3
// of <P>; the deviations P_k - m of the second pass carry no such cancellation, and
// with m within about n 2^-53 of the true mean the result is accurate far below the
// float rounding of each P_k. Two passes rather than a running (Welford or
// compensated) sum, because every engine holds the P_k of an inner point at once
// anyway, and a fixed order of both sums keeps the result the same for any thread or
// rank count. n = 1 leaves the spread undefined: NaN, not a zero that would read as
// an exact mean.
inline double standard_error(const float* p, int n) {
  if (n < 2) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += (double)p[k];
  const double m = sum / (double)n;
  double squares = 0.0;
  for (int k = 0; k < n; ++k) {
    const double d = (double)p[k] - m;
    squares += d * d;
  }
  return std::sqrt(squares / ((double)n * (double)(n - 1)));
}

}  // namespace goe
