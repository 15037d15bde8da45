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

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FAST_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define FAST_CLONES
#endif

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
  static const uint64_t a16 = jump_state(1, kStreams);
  uint64_t s = state;
  for (int k = 0; k < kStreams && k < count; ++k) st[k] = s = mulmod(s, 16807u);
  for (int k = kStreams; k < count; ++k) st[k] = mulmod(st[k - kStreams], a16);
  for (int k = 0; k < count; ++k) u[k] = (float)((double)st[k] / 2147483711.0);
  return count > 0 ? (uint32_t)st[count - 1] : state;
}

inline uint64_t bits_of(double x) {
  uint64_t b;
  __builtin_memcpy(&b, &x, 8);
  return b;
}
inline double double_of(uint64_t b) {
  double x;
  __builtin_memcpy(&x, &b, 8);
  return x;
}

// ln x for 0 < x < 1 normal, relative error below 1e-15: x = 2^k m with
// m in [sqrt(1/2), sqrt 2), ln m = 2 atanh(s), s = (m - 1)/(m + 1), |s| < 0.172,
// the series to s^23 (the next term is below 1e-18 of the sum).
inline double ln_approx(double x) {
  const uint64_t b = bits_of(x);
  // The biased exponent as a double without an integer conversion: 2^52 + e - 2^52.
  double k = double_of(0x4330000000000000ULL | ((b >> 52) & 0x7ff)) - 4503599627370496.0;
  k = k - 1023.0;
  double m = double_of((b & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  const bool high = m > 1.4142135623730951;
  m = high ? m * 0.5 : m;
  k = high ? k + 1.0 : k;
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double poly = 1.0 / 23;
  poly = 1.0 / 21 + s2 * poly;
  poly = 1.0 / 19 + s2 * poly;
  poly = 1.0 / 17 + s2 * poly;
  poly = 1.0 / 15 + s2 * poly;
  poly = 1.0 / 13 + s2 * poly;
  poly = 1.0 / 11 + s2 * poly;
  poly = 1.0 / 9 + s2 * poly;
  poly = 1.0 / 7 + s2 * poly;
  poly = 1.0 / 5 + s2 * poly;
  poly = 1.0 / 3 + s2 * poly;
  const double ln_m = 2.0 * s + 2.0 * s * (s2 * poly);
  // ln 2 split so that k * ln2_hi is exact for |k| < 2^11.
  const double ln2_hi = 6.93147180369123816490e-01, ln2_lo = 1.90821492927058770002e-10;
  return k * ln2_hi + (ln_m + k * ln2_lo);
}

// cos y for 0 <= y < 8, relative error below 1e-15: y = k pi/2 + r with |r| <= pi/4
// (pi/2 in three parts of 33, 33 and 53 bits, so k * part is exact), then the Taylor
// series of cos r to r^16 or sin r to r^17 (next terms below 3e-18).
inline double cos_approx(double y) {
  const double k = __builtin_floor(y * 0.63661977236758134308 + 0.5);
  const double pio2_1 = 1.57079632673412561417e+00, pio2_2 = 6.07710050630396597660e-11,
               pio2_2t = 2.02226624879595063154e-21;
  const double r = ((y - k * pio2_1) - k * pio2_2) - k * pio2_2t;
  const double r2 = r * r;
  double pc = 1.0 / 20922789888000.0;         // 1/16!
  pc = -1.0 / 87178291200.0 + r2 * pc;        // 1/14!
  pc = 1.0 / 479001600.0 + r2 * pc;           // 1/12!
  pc = -1.0 / 3628800.0 + r2 * pc;            // 1/10!
  pc = 1.0 / 40320.0 + r2 * pc;               // 1/8!
  pc = -1.0 / 720.0 + r2 * pc;
  pc = 1.0 / 24.0 + r2 * pc;
  pc = -0.5 + r2 * pc;
  const double cr = 1.0 + r2 * pc;
  double ps = 1.0 / 355687428096000.0;        // 1/17!
  ps = -1.0 / 1307674368000.0 + r2 * ps;      // 1/15!
  ps = 1.0 / 6227020800.0 + r2 * ps;          // 1/13!
  ps = -1.0 / 39916800.0 + r2 * ps;           // 1/11!
  ps = 1.0 / 362880.0 + r2 * ps;              // 1/9!
  ps = -1.0 / 5040.0 + r2 * ps;
  ps = 1.0 / 120.0 + r2 * ps;
  ps = -1.0 / 6.0 + r2 * ps;
  const double sr = r + r * (r2 * ps);
  const double q = k - 4.0 * __builtin_floor(k * 0.25);  // k mod 4
  const double v = (q == 1.0 || q == 3.0) ? sr : cr;
  return (q == 1.0 || q == 2.0) ? -v : v;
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
void draw_values(uint32_t* state, int count, float pi, double sigma1, double sigma2,
                 bool gauss, float* out) {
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
