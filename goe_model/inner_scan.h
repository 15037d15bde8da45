// The decay-out probability of the inner scan, one formula for both engines: for inner
// point y, R = 10^y, and for realisation k with SD weights w_i = wstore(k, i),
//   P_k = sum_i w_i (q_i/(q_i + w_i R)),  q_i = 1 - w_i,
// averaged over the realisations: pmean = <P>, pvar = <P^2> - <P>^2.
#pragma once
#include <cmath>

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

}  // namespace goe
