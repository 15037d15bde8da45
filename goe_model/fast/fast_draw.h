// The fast engine's random Hamiltonian: the stream of hamiltonian.h held as an exact
// integer state (so any realisation's start can be reached by jumping ahead), and
// setmat writing its matrix into the fast working block.
#pragma once
#include <cstdint>

#include "hamiltonian.h"

namespace goe {

// Generator state as an integer: dseed is always an integer below 2^31 - 1.
inline uint32_t seed_state(double seed) { return (uint32_t)seed; }

// One step of the generator: state * 16807 mod (2^31 - 1), exact in 64 bits; the same
// residue as fmod in double, since the product is below 2^46.
inline uint32_t next_state(uint32_t state) {
  return (uint32_t)((uint64_t)state * 16807u % 2147483647u);
}
// The deviate of a state: state/(2^31 + 63) in double, rounded to float.
inline float deviate(uint32_t state) { return (float)((double)state / 2147483711.0); }

// Fast double approximations of the two library functions of the draws. Every value
// they give is used only when it provably rounds to the same float as the library's
// (see draw_values in fast_draw.cpp); tests bound their error against the library.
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

// ln x for 0 < x < 1 normal, relative error below 2e-15: x = 2^k m with
// m in [sqrt(1/2), sqrt 2), ln m = 2 atanh(s), s = (m - 1)/(m + 1), |s| < 0.1716,
// the series to s^17 (the rest is below s^18/19/(1 - s^2) < 1e-15 of the sum).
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
  double poly = 1.0 / 17;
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

// cos y for 0 <= y < 8, relative error below 3e-15: y = k pi/2 + r with |r| <= pi/4
// (pi/2 in three parts of 33, 33 and 53 bits, so k * part is exact; r then carries
// its own relative rounding only), then the Taylor series of cos r to r^14 (rest
// below r^16/16! < 1.1e-15, cos r >= 0.707) or sin r to r^15 (rest below
// r^17/17! < 6e-17 of r).
inline double cos_approx(double y) {
  const double k = __builtin_floor(y * 0.63661977236758134308 + 0.5);
  const double pio2_1 = 1.57079632673412561417e+00, pio2_2 = 6.07710050630396597660e-11,
               pio2_2t = 2.02226624879595063154e-21;
  const double r = ((y - k * pio2_1) - k * pio2_2) - k * pio2_2t;
  const double r2 = r * r;
  double pc = -1.0 / 87178291200.0;  // 1/14!
  pc = 1.0 / 479001600.0 + r2 * pc;  // 1/12!
  pc = -1.0 / 3628800.0 + r2 * pc;   // 1/10!
  pc = 1.0 / 40320.0 + r2 * pc;      // 1/8!
  pc = -1.0 / 720.0 + r2 * pc;
  pc = 1.0 / 24.0 + r2 * pc;
  pc = -0.5 + r2 * pc;
  const double cr = 1.0 + r2 * pc;
  double ps = -1.0 / 1307674368000.0;  // 1/15!
  ps = 1.0 / 6227020800.0 + r2 * ps;   // 1/13!
  ps = -1.0 / 39916800.0 + r2 * ps;    // 1/11!
  ps = 1.0 / 362880.0 + r2 * ps;       // 1/9!
  ps = -1.0 / 5040.0 + r2 * ps;
  ps = 1.0 / 120.0 + r2 * ps;
  ps = -1.0 / 6.0 + r2 * ps;
  const double sr = r + r * (r2 * ps);
  const double q = k - 4.0 * __builtin_floor(k * 0.25);  // k mod 4
  const double v = (q == 1.0 || q == 3.0) ? sr : cr;
  return (q == 1.0 || q == 2.0) ? -v : v;
}

// The state after `draws` more draws: state * 16807^draws mod (2^31 - 1), by
// square-and-multiply (products stay below 2^62).
constexpr uint32_t jump_state(uint32_t state, uint64_t draws) {
  const uint64_t p = 2147483647u;
  uint64_t result = state % p, base = 16807u;
  while (draws != 0) {
    if (draws & 1u) result = result * base % p;
    base = base * base % p;
    draws >>= 1;
  }
  return (uint32_t)result;
}

// setmat(n, hmat, v, d) of hamiltonian.h with the switches `c`, drawing from *state
// and writing the full symmetric block into w (column-major, leading dimension ld).
// Leaves *state where the reference leaves dseed. `scratch` holds n(n+1)/2 floats.
void fast_setmat(int n, float* w, int ld, float v, float d, const Contr& c, uint32_t* state,
                 float* scratch);

}  // namespace goe
