#include "fast_draw.h"

#include <cmath>

namespace goe {

uint32_t jump_state(uint32_t state, uint64_t draws) {
  // Square-and-multiply on 16807^draws mod (2^31 - 1); products stay below 2^62.
  const uint64_t p = 2147483647u;
  uint64_t result = state % p, base = 16807u;
  while (draws != 0) {
    if (draws & 1u) result = result * base % p;
    base = base * base % p;
    draws >>= 1;
  }
  return (uint32_t)result;
}

namespace {

// `count` elements of scale sigma1 * sigma2 from consecutive pairs (u1 first), with
// the roundings of draw() in hamiltonian.cpp.
void draw_values(uint32_t* state, int count, float pi, double sigma1, double sigma2,
                 bool gauss, float* out) {
  uint32_t s = *state;
  for (int k = 0; k < count; ++k) {
    s = next_state(s);
    const float u1 = deviate(s);
    s = next_state(s);
    const float u2 = deviate(s);
    const float lg = (float)std::log(1.0 - (double)u1);
    if (gauss) {
      const float c = (float)std::cos(2.0 * (double)pi * (double)u2);
      const float t = (float)(-2.0 * (double)lg);
      const float root = (float)std::sqrt((double)t);
      out[k] = (float)((double)c * sigma1 * sigma2 * (double)root);
    } else {
      const float c = (float)std::cos((double)pi * (double)u2);
      out[k] = (float)((double)c * sigma1 * sigma2 * (double)lg);
    }
  }
  *state = s;
}

}  // namespace

void fast_setmat(int n, float* w, int ld, float v, float d, const Contr& c, uint32_t* state) {
  auto A = [w, ld](int i, int j) -> float& { return w[(i - 1) + (size_t)(j - 1) * ld]; };
  const float pi = 4.0f * (float)std::atan(1.0f);
  A(1, 1) = 0.0f;
  if (n < 2) return;
  const bool gauss = c.gauss_draw != 0;
  float buf[1024];
  if (c.fixed_coupling != 0) {
    const float mean_abs = (float)std::sqrt(2.0 / (double)pi);
    *state = jump_state(*state, 2u * (uint64_t)(n - 1));  // the unused pairs
    for (int i = 2; i <= n; ++i) A(1, i) = A(i, 1) = mean_abs * v;
  } else {
    draw_values(state, n - 1, pi, (double)v, 1.0, gauss, buf);
    for (int i = 2; i <= n; ++i) A(1, i) = A(i, 1) = buf[i - 2];
  }
  const float root_n = (float)std::sqrt((double)(n - 1));
  const float sqrt2 = (float)std::sqrt(2.0);
  float s;
  if (c.alt_scale == 0)
    s = (float)((double)root_n * (double)d / (double)pi);
  else
    s = (float)((double)root_n * (double)d / ((double)sqrt2 * (double)0.9f * (double)pi));
  for (int i = 2; i <= n - 1; ++i) {
    // Row i of the upper ND triangle, j = i..n: contiguous in column i of the
    // symmetric block; the diagonal value is replaced below.
    float* col = &A(i, i);
    draw_values(state, n - i + 1, pi, (double)s, 1.0, gauss, col);
    for (int j = i + 1; j <= n; ++j) A(i, j) = col[j - i];
  }
  draw_values(state, n - 1, pi, (double)sqrt2, (double)s, gauss, buf);
  for (int i = 2; i <= n; ++i) A(i, i) = buf[i - 2];
}

}  // namespace goe
