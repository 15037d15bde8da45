// One implicit-shift QL sweep of tqli, shared by the straightforward solver (rotations
// applied to every row of the eigenvector matrix) and the fast one (row 1 alone).
#pragma once
#include <cmath>

namespace goe {

// Sweeps the unreduced block l..m (indices from 1) of the tridiagonal matrix: d holds the
// diagonal, e the sub-diagonal shifted down by one. Every plane rotation is handed on as
// rotate(i, s, c), to be applied to columns i and i + 1 of the eigenvectors:
//   col(i + 1) <- s col(i) + c col(i + 1),  col(i) <- c col(i) - s col(i + 1).
// The eigenvalue recurrences do not depend on the vectors. All arithmetic is single
// precision; each rotation branches on |f| >= |g| and there is no exit for a zero radius.
template <class Rotate>
void ql_sweep(float* d, float* e, int l, int m, Rotate rotate) {
  float g = (d[l] - d[l - 1]) / (2.0f * e[l - 1]);
  float r = std::sqrt(g * g + 1.0f);
  // A negative zero counts as >= 0.
  const float rs = g >= 0.0f ? std::fabs(r) : -std::fabs(r);
  g = d[m - 1] - d[l - 1] + e[l - 1] / (g + rs);
  float s = 1.0f, c = 1.0f, p = 0.0f;
  for (int i = m - 1; i >= l; --i) {
    const float f = s * e[i - 1];
    const float b = c * e[i - 1];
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
  d[l - 1] = d[l - 1] - p;
  e[l - 1] = g;
  e[m - 1] = 0.0f;
}

}  // namespace goe
