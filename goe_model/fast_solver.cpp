#include "fast_solver.h"

#include <cmath>
#include <cstring>

#include "eigen_solver.h"

// Kernels are built for AVX-512, AVX2 and baseline x86-64 and picked at run time. Each
// lane does the same IEEE single-precision operations in the same order as the scalar
// loop (no FMA: contraction is off), so every path gives the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FAST_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define FAST_CLONES
#endif

namespace goe {

FastWork::FastWork(int nmax) {
  const size_t ld = fast_ld(nmax);
  vlen_ = ld + 16;
  const size_t count = ld * (size_t)nmax + 4 * vlen_ + 16;
  mem_.reset(new float[count]());
  // 64-byte alignment: one cache line, one AVX-512 vector.
  float* p = mem_.get();
  while (((uintptr_t)p & 63u) != 0) ++p;
  w_ = p;
  v_ = w_ + ld * (size_t)nmax;
}

namespace {

// The loops over rows run to rows = l rounded up to 16 (within the leading dimension):
// whole vectors, no scalar tail. The extra rows hold nothing that is read again (see
// fast_tred2), so whatever lands there is harmless.
inline int padded(int l) { return (l + 15) & ~15; }

// g(j) = sum over k = 0..l-1 of a(j, k) u(k), j = 0..l-1, each sum in ascending k.
FAST_CLONES
void column_products(const float* __restrict a, int ld, int l, const float* __restrict u,
                     float* __restrict g) {
  const int rows = padded(l);
  g = (float*)__builtin_assume_aligned(g, 64);
  for (int j = 0; j < rows; ++j) g[j] = 0.0f;
  for (int k = 0; k < l; ++k) {
    const float* __restrict col = (const float*)__builtin_assume_aligned(a + (size_t)k * ld, 64);
    const float uk = u[k];
    for (int j = 0; j < rows; ++j) g[j] = g[j] + col[j] * uk;
  }
}

// The rank-two update of the reduction, a(j,k) = a(j,k) - u(j) g(k) - g(j) u(k) for
// k <= j, written to both triangles: the element above the diagonal is computed with
// the formula of its twin below it, so the block stays exactly symmetric.
FAST_CLONES
void rank_two_update(float* __restrict a, int ld, int l, const float* __restrict u,
                     const float* __restrict g) {
  const int rows = padded(l);
  for (int c = 0; c < l; ++c) {
    float* __restrict col = (float*)__builtin_assume_aligned(a + (size_t)c * ld, 64);
    const float uc = u[c], gc = g[c];
    // Rows above the diagonal in whole vectors from the top; the vector that holds the
    // diagonal starts the rows at or below it.
    const int split = c & ~15;
    for (int r = 0; r < split; ++r) col[r] = col[r] - uc * g[r] - gc * u[r];
    for (int r = split; r < split + 16; ++r)
      col[r] = r < c ? col[r] - uc * g[r] - gc * u[r] : col[r] - u[r] * gc - g[r] * uc;
    for (int r = split + 16; r < rows; ++r) col[r] = col[r] - u[r] * gc - g[r] * uc;
  }
}

// The accumulation step on the transpose: qt(j,k) = qt(j,k) - g(j) v(k).
FAST_CLONES
void rank_one_update(float* __restrict qt, int ld, int l, const float* __restrict g,
                     const float* __restrict v) {
  const int rows = padded(l);
  for (int k = 0; k < l; ++k) {
    float* __restrict col = (float*)__builtin_assume_aligned(qt + (size_t)k * ld, 64);
    const float vk = v[k];
    for (int j = 0; j < rows; ++j) col[j] = col[j] - g[j] * vk;
  }
}

}  // namespace

// Indices below count from 1 as in eigen_solver.cpp: A(i, j) is row i, column j.
void fast_tred2(int n, float* w, int ld, float* d, float* e, float* tmp) {
  auto A = [w, ld](int i, int j) -> float& { return w[(i - 1) + (size_t)(j - 1) * ld]; };
  // Phase 1. Row i of the block is column i (the block is symmetric). After step i,
  // column i (rows 1..l) keeps the Householder vector u = a(i, 1..l): no later step
  // writes column i. Rows below the working block (>= i) of its columns are dead, so
  // the padded kernels may write there.
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    float h = 0.0f;
    float* u = &A(1, i);
    if (l > 1) {
      float scale = 0.0f;
      for (int k = 0; k < l; ++k) scale = scale + std::fabs(u[k]);
      if (scale == 0.0f) {
        e[i - 1] = u[l - 1];
      } else {
        for (int k = 0; k < l; ++k) {
          u[k] = u[k] / scale;
          h = h + u[k] * u[k];
        }
        float f = u[l - 1];
        float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
        e[i - 1] = scale * g;
        h = h - f * g;
        u[l - 1] = f - g;
        column_products(w, ld, l, u, tmp);
        f = 0.0f;
        for (int j = 0; j < l; ++j) {
          e[j] = tmp[j] / h;
          f = f + e[j] * u[j];
        }
        const float hh = f / (h + h);
        for (int j = 0; j < l; ++j) e[j] = e[j] - hh * u[j];
        rank_two_update(w, ld, l, u, e);
      }
    } else {
      e[i - 1] = u[0];
    }
    d[i - 1] = h;
  }
  // Phase 2 on the transpose: qt(j, k) = Q(k, j) in the leading l x l block. Rows at
  // or below i of its columns are zeroed at step i before anything reads them.
  d[0] = 0.0f;
  e[0] = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (d[i - 1] != 0.0f) {
      const float* u = &A(1, i);
      column_products(w, ld, l, u, tmp);
      // v(k) = a(k, i) of eigen_solver.cpp: u(k)/h with h = d(i), the same division.
      float* v = tmp + fast_ld(n) + 16;
      const float h = d[i - 1];
      for (int k = 0; k < l; ++k) v[k] = u[k] / h;
      rank_one_update(w, ld, l, tmp, v);
    }
    d[i - 1] = A(i, i);
    A(i, i) = 1.0f;
    for (int j = 1; j <= l; ++j) {
      A(i, j) = 0.0f;
      A(j, i) = 0.0f;
    }
  }
}

bool negligible(float e, float d1, float d2) {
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

namespace {

// One implicit-shift QL sweep on the block l..m (indices from 1), the rotations
// applied to z alone.
void ql_sweep_row1(float* d, float* e, float* z, int l, int m) {
  float g = (d[l] - d[l - 1]) / (2.0f * e[l - 1]);
  float r = std::sqrt(g * g + 1.0f);
  const float rs = g >= 0.0f ? std::fabs(r) : -std::fabs(r);
  g = d[m - 1] - d[l - 1] + e[l - 1] / (g + rs);
  float s = 1.0f, c = 1.0f, p = 0.0f;
  for (int i = m - 1; i >= l; --i) {
    float f = s * e[i - 1];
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
    f = z[i];
    z[i] = s * z[i - 1] + c * f;
    z[i - 1] = c * z[i - 1] - s * f;
  }
  d[l - 1] = d[l - 1] - p;
  e[l - 1] = g;
  e[m - 1] = 0.0f;
}

}  // namespace

int fast_tqli_row1(float* d, float* e, int n, float* z) {
  if (n <= 1) return 0;
  int pauses = 0;
  for (int i = 2; i <= n; ++i) e[i - 2] = e[i - 1];
  e[n - 1] = 0.0f;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    for (;;) {
      int m = l;
      for (; m <= n - 1; ++m)
        if (negligible(e[m - 1], d[m - 1], d[m])) break;
      if (m == l) break;
      if (iter == tqli_sweep_limit) ++pauses;
      ++iter;
      ql_sweep_row1(d, e, z, l, m);
    }
  }
  return pauses;
}

}  // namespace goe
