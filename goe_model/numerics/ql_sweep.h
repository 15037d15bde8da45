// The implicit-shift QL iteration of tqli, step by step, shared by the straightforward
// solver (rotations applied to every row of the eigenvector matrix), the fast one (row
// 1 alone) and the fast one's vector lanes (the shift, the sweep's end and the
// convergence test): every formula written once, with its roundings.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ql_pause.h"

namespace goe {

// The convergence test of tqli: |e| + dd == dd with dd = |d1| + |d2| rounded to float
// and the sum formed in a 64-bit significand (x87 extended precision): e counts as
// negligible only below about 2^-64 dd. Evaluated with float and integer operations,
// so it needs no extended type and gives the same answer on every platform.
inline bool negligible(float e, float d1, float d2) {
  const float dd = std::fabs(d1) + std::fabs(d2);
  uint32_t eb, db;
  const float ae = std::fabs(e);
  std::memcpy(&eb, &ae, 4);
  std::memcpy(&db, &dd, 4);
  const int f = (int)(db >> 23);  // biased exponent of dd (dd >= 0)
  if (f == 255) return (db & 0x7fffffu) == 0 && eb <= 0x7f800000u;  // dd = inf: any non-NaN
  // |e| + dd rounds back to dd in a 64-bit significand exactly when
  // |e| <= 2^(E - 64), E = floor(log2 dd): half a unit in the last place, the tie
  // going to the even significand of dd. Bit patterns of non-negative floats order
  // like their values.
  const int t = f - 64;
  uint32_t limit;
  if (f == 0)
    limit = 0;  // dd zero or subnormal: 2^(E-64) is below every float
  else if (t >= 1)
    limit = (uint32_t)t << 23;
  else if (t + 22 >= 0)
    limit = 1u << (t + 22);
  else
    limit = 0;
  return eb <= limit;
}

// The end m (from 1) of the unreduced block that starts at l: the first m >= l whose
// sub-diagonal element e(m) is negligible beside d(m) and d(m + 1), or n. d holds the
// diagonal, e the sub-diagonal shifted down by one (e(m) couples d(m) and d(m + 1)).
inline int ql_block_end(const float* d, const float* e, int l, int n) {
  int m = l;
  for (; m <= n - 1; ++m)
    if (negligible(e[m - 1], d[m - 1], d[m])) break;
  return m;
}

// The implicit shift of a sweep over the block l..m, from d(l), d(l + 1), e(l) and d(m):
// g = (d(l+1) - d(l))/(2 e(l)), r = sqrt(g^2 + 1), then d(m) - d(l) + e(l)/(g + r')
// with r' = |r| carrying the sign of g (a negative zero counts as >= 0).
inline float ql_shift(float d_l, float d_l1, float e_l, float d_m) {
  const float g = (d_l1 - d_l) / (2.0f * e_l);
  const float r = std::sqrt(g * g + 1.0f);
  const float rs = g >= 0.0f ? std::fabs(r) : -std::fabs(r);
  return d_m - d_l + e_l / (g + rs);
}

// The last lines of a sweep over l..m: d(l) takes the accumulated p off, e(l) the last
// g, and e(m) is zero (the block's lower end).
inline void ql_end_sweep(float& d_l, float& e_l, float& e_m, float p, float g) {
  d_l = d_l - p;
  e_l = g;
  e_m = 0.0f;
}

// Sweeps the unreduced block l..m (indices from 1) of the tridiagonal matrix: d holds the
// diagonal, e the sub-diagonal shifted down by one. Every plane rotation is handed on as
// rotate(i, s, c), to be applied to columns i and i + 1 of the eigenvectors:
//   col(i + 1) <- s col(i) + c col(i + 1),  col(i) <- c col(i) - s col(i + 1).
// The eigenvalue recurrences do not depend on the vectors. All arithmetic is single
// precision; each rotation branches on |f| >= |g| and there is no exit for a zero radius.
template <class Rotate>
void ql_sweep(float* d, float* e, int l, int m, Rotate rotate) {
  float g = ql_shift(d[l - 1], d[l], e[l - 1], d[m - 1]);
  float s = 1.0f, c = 1.0f, p = 0.0f;
  for (int i = m - 1; i >= l; --i) {
    const float f = s * e[i - 1];
    const float b = c * e[i - 1];
    float r;
    if (std::fabs(f) >= std::fabs(g)) {
      c = g / f;
      r = std::sqrt(c * c + 1.0f);
      e[i] = f * r;
      s = 1.0f / r;
      c = c * s;
    } else {
      s = f / g;
      r = std::sqrt(s * s + 1.0f);
      e[i] = g * r;
      c = 1.0f / r;
      s = s * c;
    }
    g = d[i] - p;
    r = (d[i - 1] - g) * s + 2.0f * c * b;
    p = s * r;
    d[i] = g + p;
    g = c * r - b;
    rotate(i, s, c);
  }
  ql_end_sweep(d[l - 1], e[l - 1], e[m - 1], p, g);
}

// How ql_iterate ends: every eigenvalue found (kQlDone), the operator declined a pause
// (kQlDeclined), or, without an operator to ask, held at eigenvalue l (from 1) where the
// pause is due (d, e and the vectors left for a resume).
constexpr int kQlDone = 0;
constexpr int kQlDeclined = -1;

// The QL iteration from eigenvalue l_first on, its sweep counter starting at iter_first,
// e already shifted down. When a counter reaches sweep_limit: with `ask`, the operator is
// asked (the counter then passes the limit, so that eigenvalue is never asked again);
// without, the iteration stops there and returns that eigenvalue.
template <class Rotate>
int ql_iterate(float* d, float* e, int n, int l_first, int iter_first, int sweep_limit,
               const std::function<bool()>* ask, Rotate rotate) {
  for (int l = l_first; l <= n; ++l) {
    int iter = l == l_first ? iter_first : 0;
    for (;;) {
      const int m = ql_block_end(d, e, l, n);
      if (m == l) break;
      if (iter == sweep_limit) {
        if (!ask) return l;
        if (!(*ask)()) return kQlDeclined;
      }
      ++iter;
      ql_sweep(d, e, l, m, rotate);
    }
  }
  return kQlDone;
}

}  // namespace goe
