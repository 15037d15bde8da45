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

DrawScales draw_scales(int n, float d, const Contr& c) {
  DrawScales k;
  k.pi = model_pi();
  k.mean_abs = (float)std::sqrt(2.0 / (double)k.pi);
  k.sqrt2 = (float)std::sqrt(2.0);
  const float root_n = (float)std::sqrt((double)(n - 1));
  if (c.alt_scale == 0)
    k.s = (float)((double)root_n * (double)d / (double)k.pi);
  else  // sqrt2 * 0.9 = 1.27279215 is not rounded before it divides
    k.s = (float)((double)root_n * (double)d / ((double)k.sqrt2 * (double)0.9f * (double)k.pi));
  return k;
}

void setmat(int n, float* hmat, float v, float d) {
  hmat[at(1, 1)] = 0.0f;
  if (n < 2) return;
  const DrawScales k = draw_scales(n, d, contr);

  // SD-ND couplings; under fixed_coupling the pair is still drawn, so the ND block
  // sees the same deviates as with random couplings.
  for (int i = 2; i <= n; ++i) {
    float value = draw(k.pi, (double)v, 1.0);
    if (contr.fixed_coupling != 0) value = k.mean_abs * v;
    hmat[at(1, i)] = value;
    hmat[at(i, 1)] = value;
  }

  for (int i = 2; i <= n - 1; ++i) {
    for (int j = i; j <= n; ++j) {
      float value = draw(k.pi, (double)k.s, 1.0);
      hmat[at(i, j)] = value;
      hmat[at(j, i)] = value;
    }
  }
  // Diagonal variance twice the off-diagonal one (GOE): factors cos x sqrt2 x s x root.
  for (int i = 2; i <= n; ++i) hmat[at(i, i)] = draw(k.pi, (double)k.sqrt2, (double)k.s);
}

}  // namespace goe
