#include "fast_solver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

#include "eigen_solver.h"
#include "fast_target.h"
#include "ql_sweep.h"

// Kernels are built for AVX-512, AVX2 and baseline x86-64 (fast_target.h). Each lane
// does the same IEEE single-precision operations in the same order as the scalar loop
// (no FMA: contraction is off), so every path gives the same bits.
#if FAST_HAVE_AVX512
// GCC 12 reports the intrinsics' undefined pass-through operands as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace goe {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;  // bytes of an x86-64 huge page

// `bytes` of zeroed memory, 64-byte aligned (one cache line, one AVX-512 vector), or
// 2 MB aligned with its whole huge pages advised as such when it spans at least one
// (only those: the memory touched stays `bytes`, rounded to small pages).
void* allocate_work(size_t bytes) {
  const size_t align = bytes >= kHugePage ? kHugePage : 64;
  void* p = nullptr;
  if (posix_memalign(&p, align, bytes) != 0) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  // Only advice: where the system declines, small pages serve the same.
  if (align == kHugePage) madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
  std::memset(p, 0, bytes);
  return p;
}

}  // namespace

FastWork::FastWork(int nmax) : nmax_(nmax) {
  const size_t ld = fast_ld(nmax);
  vlen_ = ld + 16;
  const size_t count = ld * (size_t)nmax + 6 * vlen_ + (size_t)nmax * (nmax + 1) + 32;
  mem_ = allocate_work(count * sizeof(float));
  float* p = static_cast<float*>(mem_);
  w_ = p;
  v_ = w_ + ld * (size_t)nmax;
  s_ = v_ + 6 * vlen_;
}

FastWork::~FastWork() { std::free(mem_); }

namespace {

// The loops over rows run to rows = l rounded up to 16 (within the leading dimension):
// whole vectors, no scalar tail. The extra rows hold nothing that is read again (see
// fast_tred2), so whatever lands there is harmless.
inline int padded(int l) { return (l + 15) & ~15; }

// g(j) = sum over k = 0..l-1 of a(j, k) u(k), j = 0..l-1, each sum in ascending k.
FAST_CLONES
void column_products_portable(const float* __restrict a, int ld, int l, const float* __restrict u,
                              float* __restrict g, int rows) {
  g = (float*)__builtin_assume_aligned(g, 64);
  for (int j = 0; j < rows; ++j) g[j] = 0.0f;
  for (int k = 0; k < l; ++k) {
    const float* __restrict col = (const float*)__builtin_assume_aligned(a + (size_t)k * ld, 64);
    const float uk = u[k];
    for (int j = 0; j < rows; ++j) g[j] = g[j] + col[j] * uk;
  }
}

// out(k) = x(k)/s, k = 0..count-1: the divisions of the reduction, vectorised (each
// one the same IEEE division as in the scalar loop it replaces).
FAST_CLONES
void divide(const float* __restrict x, float s, float* __restrict out, int count) {
  for (int k = 0; k < count; ++k) out[k] = x[k] / s;
}
FAST_CLONES
void divide_in_place(float* __restrict x, float s, int count) {
  for (int k = 0; k < count; ++k) x[k] = x[k] / s;
}

// The rank-two update of the reduction, a(j,k) = a(j,k) - u(j) g(k) - g(j) u(k) for
// k <= j, written to both triangles: the element above the diagonal is computed with
// the formula of its twin below it, so the block stays exactly symmetric.
FAST_CLONES
void rank_two_update_portable(float* __restrict a, int ld, int l, int c0, int c1,
                              const float* __restrict u, const float* __restrict g) {
  const int rows = padded(l);
  for (int c = c0; c < c1; ++c) {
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
void rank_one_update_portable(float* __restrict qt, int ld, int l, const float* __restrict g,
                              const float* __restrict v) {
  const int rows = padded(l);
  for (int k = 0; k < l; ++k) {
    float* __restrict col = (float*)__builtin_assume_aligned(qt + (size_t)k * ld, 64);
    const float vk = v[k];
    for (int j = 0; j < rows; ++j) col[j] = col[j] - g[j] * vk;
  }
}

#if FAST_HAVE_AVX512
// The same kernels written for AVX-512, blocked so that each element of the matrix
// is loaded and stored once per call: sums and products per element exactly as above.

// Row vectors [r0, r0 + 16 R) of column_products, accumulated in registers.
template <int R>
__attribute__((target("avx512f"))) inline void column_block(const float* a, int ld, int l,
                                                            const float* u, float* g, int r0) {
  __m512 acc[R];
  for (int v = 0; v < R; ++v) acc[v] = _mm512_setzero_ps();
  for (int k = 0; k < l; ++k) {
    const float* col = a + (size_t)k * ld + r0;
    const __m512 uk = _mm512_set1_ps(u[k]);
    for (int v = 0; v < R; ++v)
      acc[v] = _mm512_add_ps(acc[v], _mm512_mul_ps(_mm512_load_ps(col + 16 * v), uk));
  }
  for (int v = 0; v < R; ++v) _mm512_storeu_ps(g + r0 + 16 * v, acc[v]);
}

__attribute__((target("avx512f"))) void column_products_avx512(const float* a, int ld, int l,
                                                               const float* u, float* g) {
  const int vecs = padded(l) / 16;
  int v = 0;
  for (; v + 8 <= vecs; v += 8) column_block<8>(a, ld, l, u, g, 16 * v);
  switch (vecs - v) {
    case 7: column_block<7>(a, ld, l, u, g, 16 * v); break;
    case 6: column_block<6>(a, ld, l, u, g, 16 * v); break;
    case 5: column_block<5>(a, ld, l, u, g, 16 * v); break;
    case 4: column_block<4>(a, ld, l, u, g, 16 * v); break;
    case 3: column_block<3>(a, ld, l, u, g, 16 * v); break;
    case 2: column_block<2>(a, ld, l, u, g, 16 * v); break;
    case 1: column_block<1>(a, ld, l, u, g, 16 * v); break;
    default: break;
  }
}

// Row vectors [r0, r0 + 16 R) of rank_two_update over columns c0..c1-1, u and g held
// in registers. Rows above column c take the upper formula, the rest the lower one.
// With ACC, the products of the next step are summed on the way: acc += a(., c) u2(c)
// with the updated column, in ascending c.
template <int R, bool ACC>
__attribute__((target("avx512f"))) inline void rank_two_block(float* a, int ld, int c0, int c1,
                                                              const float* u, const float* g,
                                                              const float* u2, float* acc_out,
                                                              int r0) {
  __m512 uv[R], gv[R], acc[R];
  for (int v = 0; v < R; ++v) {
    uv[v] = _mm512_loadu_ps(u + r0 + 16 * v);
    gv[v] = _mm512_loadu_ps(g + r0 + 16 * v);
    acc[v] = _mm512_setzero_ps();
  }
  const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  for (int c = c0; c < c1; ++c) {
    float* col = a + (size_t)c * ld + r0;
    const __m512 uc = _mm512_set1_ps(u[c]), gc = _mm512_set1_ps(g[c]);
    __m512 u2c;
    if (ACC) u2c = _mm512_set1_ps(u2[c]);
    for (int v = 0; v < R; ++v) {
      const int first = r0 + 16 * v;
      const __m512 x = _mm512_load_ps(col + 16 * v);
      __m512 y;
      if (first + 16 <= c) {
        y = _mm512_sub_ps(_mm512_sub_ps(x, _mm512_mul_ps(uc, gv[v])), _mm512_mul_ps(gc, uv[v]));
      } else if (first >= c) {
        y = _mm512_sub_ps(_mm512_sub_ps(x, _mm512_mul_ps(uv[v], gc)), _mm512_mul_ps(gv[v], uc));
      } else {
        const __m512 up =
            _mm512_sub_ps(_mm512_sub_ps(x, _mm512_mul_ps(uc, gv[v])), _mm512_mul_ps(gc, uv[v]));
        const __m512 low =
            _mm512_sub_ps(_mm512_sub_ps(x, _mm512_mul_ps(uv[v], gc)), _mm512_mul_ps(gv[v], uc));
        const __mmask16 above = _mm512_cmplt_epi32_mask(
            _mm512_add_epi32(lane, _mm512_set1_epi32(first)), _mm512_set1_epi32(c));
        y = _mm512_mask_blend_ps(above, low, up);
      }
      _mm512_store_ps(col + 16 * v, y);
      if (ACC) acc[v] = _mm512_add_ps(acc[v], _mm512_mul_ps(y, u2c));
    }
  }
  if (ACC)
    for (int v = 0; v < R; ++v) _mm512_storeu_ps(acc_out + r0 + 16 * v, acc[v]);
}

template <bool ACC>
__attribute__((target("avx512f"))) void rank_two_avx512(float* a, int ld, int l, int c0, int c1,
                                                        const float* u, const float* g,
                                                        const float* u2, float* acc) {
  const int vecs = padded(l) / 16;
  int v = 0;
  for (; v + 4 <= vecs; v += 4) rank_two_block<4, ACC>(a, ld, c0, c1, u, g, u2, acc, 16 * v);
  switch (vecs - v) {
    case 3: rank_two_block<3, ACC>(a, ld, c0, c1, u, g, u2, acc, 16 * v); break;
    case 2: rank_two_block<2, ACC>(a, ld, c0, c1, u, g, u2, acc, 16 * v); break;
    case 1: rank_two_block<1, ACC>(a, ld, c0, c1, u, g, u2, acc, 16 * v); break;
    default: break;
  }
}

template <int R>
__attribute__((target("avx512f"))) inline void rank_one_block(float* qt, int ld, int l,
                                                              const float* g, const float* v,
                                                              int r0) {
  __m512 gv[R];
  for (int q = 0; q < R; ++q) gv[q] = _mm512_loadu_ps(g + r0 + 16 * q);
  for (int k = 0; k < l; ++k) {
    float* col = qt + (size_t)k * ld + r0;
    const __m512 vk = _mm512_set1_ps(v[k]);
    for (int q = 0; q < R; ++q)
      _mm512_store_ps(col + 16 * q,
                      _mm512_sub_ps(_mm512_load_ps(col + 16 * q), _mm512_mul_ps(gv[q], vk)));
  }
}

// Step i of the accumulation fused with the products of step i + 1: for every column
// k < l, qt(., k) -= g v(k), then g2 += qt(., k) u2(k), over rows < padded(l + 1)
// (g is zero beyond its l rows, so the extra rows, all zero, stay zero).
template <int R>
__attribute__((target("avx512f"))) inline void update_products_block(float* qt, int ld, int l,
                                                                     const float* g, const float* v,
                                                                     const float* u2, float* g2,
                                                                     int r0) {
  __m512 gv[R], acc[R];
  for (int q = 0; q < R; ++q) {
    gv[q] = _mm512_loadu_ps(g + r0 + 16 * q);
    acc[q] = _mm512_setzero_ps();
  }
  for (int k = 0; k < l; ++k) {
    float* col = qt + (size_t)k * ld + r0;
    const __m512 vk = _mm512_set1_ps(v[k]), uk = _mm512_set1_ps(u2[k]);
    for (int q = 0; q < R; ++q) {
      const __m512 x = _mm512_sub_ps(_mm512_load_ps(col + 16 * q), _mm512_mul_ps(gv[q], vk));
      _mm512_store_ps(col + 16 * q, x);
      acc[q] = _mm512_add_ps(acc[q], _mm512_mul_ps(x, uk));
    }
  }
  for (int q = 0; q < R; ++q) _mm512_storeu_ps(g2 + r0 + 16 * q, acc[q]);
}

// The processor's AVX-512, looked up once at start-up.
const bool have_avx512 = fast_cpu_has_avx512();
#else
const bool have_avx512 = false;
#endif

// Whether a call with `kernels` runs the hand-written AVX-512 kernels.
bool use_avx512(Kernels kernels) { return have_avx512 && kernels == Kernels::best; }

// g(j) = sum over k < l of a(j, k) u(k), rows < padded(l).
void column_products(bool avx, const float* a, int ld, int l, const float* u, float* g) {
#if FAST_HAVE_AVX512
  if (avx) return column_products_avx512(a, ld, l, u, g);
#endif
  (void)avx;
  column_products_portable(a, ld, l, u, g, padded(l));
}
// Columns c0..c1-1 of the rank-two update (rows < padded(l)); with u2, also
// acc(j) = sum over c < c1 of a(j, c) u2(c) with the updated columns (c0 must be 0).
void rank_two_update(bool avx, float* a, int ld, int l, int c0, int c1, const float* u,
                     const float* g, const float* u2 = nullptr, float* acc = nullptr) {
#if FAST_HAVE_AVX512
  if (avx) {
    if (u2)
      rank_two_avx512<true>(a, ld, l, c0, c1, u, g, u2, acc);
    else
      rank_two_avx512<false>(a, ld, l, c0, c1, u, g, u2, acc);
    return;
  }
#endif
  (void)avx;
  rank_two_update_portable(a, ld, l, c0, c1, u, g);
  if (u2) column_products_portable(a, ld, c1, u2, acc, padded(l));
}

}  // namespace

namespace {

// The start of reduction step i (l = i - 1 > 1) on u = row i = column i of the block:
// scale, the scaled row, h, the sub-diagonal element e(i) and the Householder vector
// in u. `active` is false for a row that is zero off the diagonal (u left as it is;
// e(i) = u(l)).
struct RowStart {
  bool active;
  float h, e_i;
};

RowStart start_row(float* u, int l) {
  float scale = 0.0f;
  for (int k = 0; k < l; ++k) scale = scale + std::fabs(u[k]);
  if (scale == 0.0f) return {false, 0.0f, u[l - 1]};
  divide_in_place(u, scale, l);
  float h = 0.0f;
  for (int k = 0; k < l; ++k) h = h + u[k] * u[k];
  const float f = u[l - 1];
  const float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
  const float e_i = scale * g;
  h = h - f * g;
  u[l - 1] = f - g;
  return {true, h, e_i};
}

}  // namespace

#if FAST_HAVE_AVX512
namespace {

// Phase 2 in row blocks. Row j of Q^T (column j of Q) evolves on its own: at step i
// its product g(j) = sum over k of Q^T(j, k) u(k) and its update Q^T(j, k) -= g(j) v(k)
// involve no other row. So each block of 16 R rows runs through every step while it
// stays in cache, with the same operations in the same order for every element. The
// vectors u of all steps are copied out of the upper triangle first (the blocks zero
// it as they go), with v = u/h beside them.
template <int R>
__attribute__((target("avx512f"))) void accumulate_rows(int n, float* w, int ld, const float* hs,
                                                        const float* us, const float* vs, float* g,
                                                        float* g2, int r0) {
  auto offset = [](int i) { return (size_t)(i - 1) * (i - 2) / 2; };  // u of step i
  const int r1 = r0 + 16 * R;
  bool ready = false;  // g holds the products of step i for these rows
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    bool next_ready = false;
    if (hs[i - 1] != 0.0f && l > r0) {
      const float* u = us + offset(i);
      const float* v = vs + offset(i);
      if (!ready) column_block<R>(w, ld, l, u, g, r0);
      if (i < n && hs[i] != 0.0f) {
        update_products_block<R>(w, ld, l, g, v, us + offset(i + 1), g2, r0);
        next_ready = true;
      } else {
        rank_one_block<R>(w, ld, l, g, v, r0);
      }
    }
    // Column l of Q^T as step i leaves it: zero above the diagonal, 1 on it.
    float* col = w + (size_t)l * ld;
    for (int j = r0; j < r1 && j < l; ++j) col[j] = 0.0f;
    if (l >= r0 && l < r1) col[l] = 1.0f;
    if (next_ready) {
      // The last term of the next step's sums, k = l: the column just set.
      const float u2 = us[offset(i + 1) + l];
      for (int j = r0; j < r1; ++j) g2[j] = g2[j] + col[j] * u2;
      std::swap(g, g2);
    }
    ready = next_ready;
  }
}

// Phase 2 of tred2 with the AVX-512 kernels, the same operations as
// accumulate_portable. On entry and exit as there; `packed` (n (n + 1) floats) receives
// the vectors u of every step and v = u/h beside them, tmp the h of every step.
__attribute__((target("avx512f"))) void accumulate_blocked(int n, float* w, int ld, float* d,
                                                           float* tmp, float* packed) {
  const int stride = fast_ld(n) + 16;
  float* g = tmp;
  float* g2 = tmp + stride;
  float* hs = tmp + 2 * stride;  // h of every step (d of phase 1)
  const size_t half = (size_t)n * (n + 1) / 2;
  float* us = packed;
  float* vs = packed + half;
  for (int i = 1; i <= n; ++i) {
    hs[i - 1] = d[i - 1];
    d[i - 1] = w[(size_t)(i - 1) * ld + (i - 1)];  // the diagonal, untouched by phase 2
    if (i >= 2 && hs[i - 1] != 0.0f) {
      const size_t off = (size_t)(i - 1) * (i - 2) / 2;
      const float* u = w + (size_t)(i - 1) * ld;  // column i - 1, rows < i - 1
      for (int k = 0; k < i - 1; ++k) us[off + k] = u[k];
      divide(u, hs[i - 1], vs + off, i - 1);  // the same division
    }
  }
  for (int k = 0; k < n; ++k) {
    float* col = w + (size_t)k * ld;
    for (int j = k + 1; j < ld; ++j) col[j] = 0.0f;
  }
  const int vecs = padded(n) / 16;
  int v = 0;
  for (; v + 4 <= vecs; v += 4) accumulate_rows<4>(n, w, ld, hs, us, vs, g, g2, 16 * v);
  switch (vecs - v) {
    case 3: accumulate_rows<3>(n, w, ld, hs, us, vs, g, g2, 16 * v); break;
    case 2: accumulate_rows<2>(n, w, ld, hs, us, vs, g, g2, 16 * v); break;
    case 1: accumulate_rows<1>(n, w, ld, hs, us, vs, g, g2, 16 * v); break;
    default: break;
  }
}

}  // namespace
#endif

namespace {

// Phase 1 of tred2, the reduction, on the full symmetric block w (order n, leading
// dimension ld). Row i of the block is column i (the block is symmetric). After step i,
// column i (rows 1..l) keeps the Householder vector u = a(i, 1..l): no later step writes
// column i. Rows below the working block (>= i) of its columns are dead, so the padded
// kernels may write there. Step i's update of column l comes first; that column is row
// l of step l, whose start then runs, and the products a u' of step l are summed while
// step i updates the other columns.
// On exit: e(1..n-1) (e[1..]) the sub-diagonal, d(i) the h of step i (0 for a row that
// was zero off the diagonal, d(1) untouched), column i of w (rows < i) the vector u of
// step i; e[0] and the rest of w are work space. tmp: 2 (fast_ld(n) + 16) floats.
void reduce_to_tridiagonal(int n, float* w, int ld, float* d, float* e, float* tmp, bool avx) {
  // Indices count from 1 as in eigen_solver.cpp: A(i, j) is row i, column j.
  auto A = [w, ld](int i, int j) -> float& { return w[(i - 1) + (size_t)(j - 1) * ld]; };
  const int stride = fast_ld(n) + 16;
  float* prod = tmp;           // products a u of the current step
  float* next = tmp + stride;  // those of the next step, when fused
  bool started = false;        // the start of step i is done (in `pending`)
  bool have_products = false;  // prod holds the products of step i
  RowStart pending = {false, 0.0f, 0.0f};
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    float h = 0.0f;
    float* u = &A(1, i);
    if (l > 1) {
      const RowStart row = started ? pending : start_row(u, l);
      const bool fused = have_products;
      e[i - 1] = row.e_i;
      started = have_products = false;
      if (row.active) {
        h = row.h;
        if (!fused) column_products(avx, w, ld, l, u, prod);
        divide(prod, h, e, l);
        float f = 0.0f;
        for (int j = 0; j < l; ++j) f = f + e[j] * u[j];
        const float hh = f / (h + h);
        for (int j = 0; j < l; ++j) e[j] = e[j] - hh * u[j];
        if (l - 1 > 1) {
          rank_two_update(avx, w, ld, l, l - 1, l, u, e);
          pending = start_row(&A(1, l), l - 1);
          started = true;
          if (pending.active) {
            rank_two_update(avx, w, ld, l, 0, l - 1, u, e, &A(1, l), next);
            std::swap(prod, next);
            have_products = true;
          } else {
            rank_two_update(avx, w, ld, l, 0, l - 1, u, e);
          }
        } else {
          rank_two_update(avx, w, ld, l, 0, l, u, e);
        }
      }
    } else {
      e[i - 1] = u[0];
    }
    d[i - 1] = h;
  }
}

// Phase 2 of tred2, the accumulation of Q, with the portable kernels, on the transpose:
// qt(j, k) = Q(k, j) in the leading l x l block. The strict lower triangle starts at
// zero: its row i is zero in Q's accumulation after step i anyway, and the padded rows
// of every step then stay exactly zero (their products are sums of zeros).
// On entry: d(i) the h of step i, column i of w (rows < i) the vector u of step i, the
// diagonal of w that of the reduced matrix. On exit: d the diagonal of the tridiagonal
// matrix, column 0 of w row 1 of Q (the rest of w is Q^T). tmp: 3 (fast_ld(n) + 16).
void accumulate_portable(int n, float* w, int ld, float* d, float* tmp) {
  auto A = [w, ld](int i, int j) -> float& { return w[(i - 1) + (size_t)(j - 1) * ld]; };
  const int stride = fast_ld(n) + 16;
  for (int k = 0; k < n; ++k) {
    float* col = w + (size_t)k * ld;
    for (int j = k + 1; j < ld; ++j) col[j] = 0.0f;
  }
  float* g = tmp;                // products of the current step
  float* v = tmp + stride;       // a(k, i) of eigen_solver.cpp: u(k)/h
  float* g2 = tmp + 2 * stride;  // products of the next step, when fused
  bool ready = false;            // g already holds the products of step i
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    bool next_ready = false;
    if (d[i - 1] != 0.0f) {
      const float* u = &A(1, i);
      if (!ready) column_products_portable(w, ld, l, u, g, padded(l));
      const float h = d[i - 1];
      divide(u, h, v, l);  // the same division
      if (i < n && d[i] != 0.0f) {
        // Rows l..padded(l+1) of g are zero (sums of zeros), so the update leaves
        // those rows at zero; the products of step i + 1 are summed on the way.
        for (int j = l; j < padded(l + 1); ++j) g[j] = 0.0f;
        rank_one_update_portable(w, ld, l, g, v);
        column_products_portable(w, ld, l, &A(1, i + 1), g2, padded(l + 1));
        next_ready = true;
      } else {
        rank_one_update_portable(w, ld, l, g, v);
      }
    }
    d[i - 1] = A(i, i);
    A(i, i) = 1.0f;
    for (int j = 1; j <= l; ++j) A(j, i) = 0.0f;
    if (next_ready) {
      // The last term of the next step's sums: column i as just set (zeros, 1 at i).
      const float u2 = A(i, i + 1);
      const float* col = &A(1, i);
      for (int j = 0; j < padded(l + 1); ++j) g2[j] = g2[j] + col[j] * u2;
      std::swap(g, g2);
    }
    ready = next_ready;
  }
}

}  // namespace

void fast_tred2(int n, float* w, int ld, float* d, float* e, float* tmp, float* packed,
                Kernels kernels) {
  const bool avx = use_avx512(kernels);
  reduce_to_tridiagonal(n, w, ld, d, e, tmp, avx);
  d[0] = 0.0f;
  e[0] = 0.0f;
#if FAST_HAVE_AVX512
  if (avx) return accumulate_blocked(n, w, ld, d, tmp, packed);
#endif
  (void)packed;
  accumulate_portable(n, w, ld, d, tmp);
}

namespace {

// The rotation of z, row 1 of the eigenvectors, alone (ql_sweep.h).
struct RotateRow1 {
  float* z;
  void operator()(int i, float s, float c) const {
    const float f = z[i];
    z[i] = s * z[i - 1] + c * f;
    z[i - 1] = c * z[i - 1] - s * f;
  }
};

}  // namespace

int fast_tqli_row1(float* d, float* e, int n, float* z, int sweep_limit) {
  if (n <= 1) return 0;
  for (int i = 2; i <= n; ++i) e[i - 2] = e[i - 1];
  e[n - 1] = 0.0f;
  return ql_iterate(d, e, n, 1, 0, sweep_limit, nullptr, RotateRow1{z});
}

QlStatus fast_tqli_row1_resume(float* d, float* e, int n, float* z, int l,
                               const OperatorPause& pause) {
  // The search finds the same block again (nothing changed); the counter is past the
  // limit, so this eigenvalue does not pause a second time.
  const int end =
      ql_iterate(d, e, n, l, pause.sweep_limit + 1, pause.sweep_limit, &pause.ask, RotateRow1{z});
  return end == kQlDeclined ? QlStatus::declined : QlStatus::done;
}

}  // namespace goe
