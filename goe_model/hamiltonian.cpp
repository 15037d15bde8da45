#include "hamiltonian.h"

#include <cmath>

namespace goe {

Contr contr;
double dseed = kSeedStart;

float random(double& seed) {
  // seed * 16807 < 2^46: exact in double, so fmod gives the exact residue.
  seed = std::fmod(seed * 16807.0, 2147483647.0);
  // Divisor 2^31 + 63 (not 2^31 - 1): keeps the largest state below 1 after rounding.
  return (float)(seed / 2147483711.0);
}

namespace {

// One pair of deviates turned into an element of scale sigma1 * sigma2 (the scale
// factors in the order they multiply). The cosine argument is formed in double from
// the float deviate and pi; ln, cos and sqrt are double functions rounded to float;
// the product cosine x scales x (root or logarithm) is held in double and rounded once.
float draw(float pi, double sigma1, double sigma2) {
  float u1 = random(dseed);
  float u2 = random(dseed);
  float lg = (float)std::log(1.0 - (double)u1);  // ln(1 - u1) < 0
  if (contr.gauss_draw != 0) {
    float c = (float)std::cos(2.0 * (double)pi * (double)u2);
    float t = (float)(-2.0 * (double)lg);
    float root = (float)std::sqrt((double)t);
    return (float)((double)c * sigma1 * sigma2 * (double)root);
  }
  float c = (float)std::cos((double)pi * (double)u2);
  return (float)((double)c * sigma1 * sigma2 * (double)lg);
}

}  // namespace

float nd_scale(int n, float d) {
  // Off-diagonal standard deviation for mean spacing d at the centre of the semicircle
  // of n - 1 states.
  const float pi = 4.0f * (float)std::atan(1.0f);
  const float root_n = (float)std::sqrt((double)(n - 1));
  if (contr.alt_scale == 0) return (float)((double)root_n * (double)d / (double)pi);
  // sqrt2 * 0.9 = 1.27279215 is not rounded before it divides.
  const float sqrt2 = (float)std::sqrt(2.0);
  return (float)((double)root_n * (double)d / ((double)sqrt2 * (double)0.9f * (double)pi));
}

void setmat(int n, float* hmat, float v, float d) {
  const float pi = 4.0f * (float)std::atan(1.0f);  // 3.14159274
  hmat[at(1, 1)] = 0.0f;
  if (n < 2) return;

  // SD-ND couplings; under fixed_coupling the pair is still drawn, so the ND block
  // sees the same deviates as with random couplings.
  const float mean_abs = (float)std::sqrt(2.0 / (double)pi);  // 0.79788452
  for (int i = 2; i <= n; ++i) {
    float value = draw(pi, (double)v, 1.0);
    if (contr.fixed_coupling != 0) value = mean_abs * v;
    hmat[at(1, i)] = value;
    hmat[at(i, 1)] = value;
  }

  const float s = nd_scale(n, d);
  const float sqrt2 = (float)std::sqrt(2.0);  // 1.41421354
  for (int i = 2; i <= n - 1; ++i) {
    for (int j = i; j <= n; ++j) {
      float value = draw(pi, (double)s, 1.0);
      hmat[at(i, j)] = value;
      hmat[at(j, i)] = value;
    }
  }
  // Diagonal variance twice the off-diagonal one (GOE): factors cos x sqrt2 x s x root.
  for (int i = 2; i <= n; ++i) hmat[at(i, i)] = draw(pi, (double)sqrt2, (double)s);
}

}  // namespace goe
