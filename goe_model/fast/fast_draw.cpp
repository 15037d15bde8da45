#include "fast_draw.h"

#include <cmath>

#include "fast_target.h"

namespace goe {

namespace {

constexpr uint64_t kModulus = 2147483647u;  // 2^31 - 1

// a * b mod (2^31 - 1) for a, b < 2^31 without division: 2^31 = 1 (mod 2^31 - 1).
inline uint64_t mulmod(uint64_t a, uint64_t b) {
  const uint64_t x = a * b;  // below 2^62
  const uint64_t r = (x & kModulus) + (x >> 31);
  // r < 2^32 and r != p (no state is 0 mod p): one subtraction reduces it.
  return r >= kModulus ? r - kModulus : r;
}

constexpr int kStreams = 16;  // interleaved sub-streams of the generator

// u[k] = deviate of the state `k + 1` draws after `state`, k = 0..count-1; returns the
// state after `count` draws. State k + 16 is state k times 16807^16, so the loop runs
// in 16 independent lanes.
FAST_CLONES
uint32_t uniforms(uint32_t state, int count, uint64_t* __restrict st, float* __restrict u) {
  constexpr uint64_t a16 = jump_state(1, kStreams);
  uint64_t s = state;
  for (int k = 0; k < kStreams && k < count; ++k) st[k] = s = mulmod(s, 16807u);
  for (int k = kStreams; k < count; ++k) st[k] = mulmod(st[k - kStreams], a16);
  // The deviate state/(2^31 + 63), rounded to double and then to float, from a
  // product with the reciprocal: within 2 units of the last place of the quotient
  // (2^-51 relative), so when both ends of that interval round to the same float, so
  // does the quotient; otherwise the division decides. States are below 2^31 and go
  // through int32, which every vector unit converts.
  const double inverse = 1.0 / 2147483711.0;
  int unsure = 0;
  for (int k = 0; k < count; ++k) {
    const double q = (double)(int32_t)st[k] * inverse;
    const float lo = (float)(q - q * 0x1p-51), hi = (float)(q + q * 0x1p-51);
    u[k] = lo;
    unsure |= lo != hi;
  }
  if (unsure)
    for (int k = 0; k < count; ++k) u[k] = (float)((double)st[k] / 2147483711.0);
  return count > 0 ? (uint32_t)st[count - 1] : state;
}

// The float that the double `approx` rounds to, provided every double within
// 2^-40 |approx| of it rounds to the same float (rounding is monotonic); the true
// function value and the library's (both within about 1e-15 relative of `approx`)
// then round to it too. Otherwise *unsure is set and the library must decide.
inline float settle(double approx, int* unsure) {
  const double margin = __builtin_fabs(approx) * 0x1p-40;
  const float lo = (float)(approx - margin), hi = (float)(approx + margin);
  *unsure = lo != hi;
  return lo;
}

// ln(1 - u1) and the cosine of (pi or 2 pi) * u2 for `count` pairs u[2j], u[2j+1],
// rounded to float; unsure[j] marks the pairs the library has to settle.
FAST_CLONES
void log_cos(const float* __restrict u, int count, double phase, float* __restrict lg,
             float* __restrict cs, int* __restrict unsure) {
  for (int j = 0; j < count; ++j) {
    int a, b;
    lg[j] = settle(ln_approx(1.0 - (double)u[2 * j]), &a);
    cs[j] = settle(cos_approx(phase * (double)u[2 * j + 1]), &b);
    unsure[j] = a | b;
  }
}

// Elements from the rounded ln and cos: cosine x scales x (root or logarithm), held in
// double and rounded once, as draw() in hamiltonian.cpp.
FAST_CLONES
void combine(int count, const float* __restrict lg, const float* __restrict cs, double sigma1,
             double sigma2, bool gauss, float* __restrict out) {
  if (gauss) {
    for (int j = 0; j < count; ++j) {
      const float t = (float)(-2.0 * (double)lg[j]);
      const float root = (float)__builtin_sqrt((double)t);
      out[j] = (float)((double)cs[j] * sigma1 * sigma2 * (double)root);
    }
  } else {
    for (int j = 0; j < count; ++j)
      out[j] = (float)((double)cs[j] * sigma1 * sigma2 * (double)lg[j]);
  }
}

// `count` elements of scale sigma1 * sigma2 from consecutive pairs (u1 first), with
// the values draw() in hamiltonian.cpp gives: ln and cos from a fast approximation
// wherever it provably rounds to the library's float, from the library elsewhere.
void draw_values(uint32_t* state, int count, float pi, double sigma1, double sigma2, bool gauss,
                 float* out) {
  constexpr int kChunk = 512;
  alignas(64) uint64_t st[2 * kChunk];
  alignas(64) float u[2 * kChunk], lg[kChunk], cs[kChunk];
  alignas(64) int unsure[kChunk];
  const double phase = gauss ? 2.0 * (double)pi : (double)pi;
  for (int done = 0; done < count; done += kChunk) {
    const int m = count - done < kChunk ? count - done : kChunk;
    *state = uniforms(*state, 2 * m, st, u);
    log_cos(u, m, phase, lg, cs, unsure);
    for (int j = 0; j < m; ++j) {
      if (!unsure[j]) continue;
      lg[j] = (float)std::log(1.0 - (double)u[2 * j]);
      cs[j] = (float)std::cos(phase * (double)u[2 * j + 1]);
    }
    combine(m, lg, cs, sigma1, sigma2, gauss, out + done);
  }
}

}  // namespace

void fast_setmat(int n, float* w, int ld, float v, float d, const Contr& c, uint32_t* state,
                 float* scratch) {
  auto A = [w, ld](int i, int j) -> float& { return w[(i - 1) + (size_t)(j - 1) * ld]; };
  A(1, 1) = 0.0f;
  if (n < 2) return;
  const DrawScales k = draw_scales(n, d, c);
  const float pi = k.pi, s = k.s;
  const bool gauss = c.gauss_draw != 0;
  float buf[1024];
  if (c.fixed_coupling != 0) {
    *state = jump_state(*state, 2u * (uint64_t)(n - 1));  // the unused pairs
    for (int i = 2; i <= n; ++i) A(1, i) = A(i, 1) = k.mean_abs * v;
  } else {
    draw_values(state, n - 1, pi, (double)v, 1.0, gauss, buf);
    for (int i = 2; i <= n; ++i) A(1, i) = A(i, 1) = buf[i - 2];
  }
  // The upper ND triangle row by row (i = 2..n-1, j = i..n) in one batch, then into
  // column i (j >= i) and row i; the diagonal values are replaced below.
  const int count = (n - 2) * (n + 1) / 2;
  draw_values(state, count, pi, (double)s, 1.0, gauss, scratch);
  const float* next = scratch;
  for (int i = 2; i <= n - 1; ++i) {
    float* col = &A(i, i);
    for (int j = i; j <= n; ++j) col[j - i] = next[j - i];
    for (int j = i + 1; j <= n; ++j) A(i, j) = next[j - i];
    next += n - i + 1;
  }
  draw_values(state, n - 1, pi, (double)k.sqrt2, (double)s, gauss, buf);
  for (int i = 2; i <= n; ++i) A(i, i) = buf[i - 2];
}

}  // namespace goe
