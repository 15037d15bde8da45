#include "fast_ql_lanes.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "eigen_solver.h"
#include "fast_solver.h"
#include "fast_target.h"
#include "ql_sweep.h"

// The lanes are hand-written AVX-512 kernels (fast_target.h).
#if FAST_HAVE_AVX512
// GCC 12 reports the intrinsics' undefined pass-through operands as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#endif

namespace goe {

#if FAST_HAVE_AVX512
namespace {

constexpr int W = 16;  // lanes

// Interleaved arrays: element j of lane q at [j * W + q].
struct LaneSet {
  int n = 0;
  int sweep_limit = 0;  // where the straightforward solver pauses (OperatorPause)
  float* d = nullptr;
  float* e = nullptr;
  float* z = nullptr;
  // Per-lane state between vector steps.
  // Zero to begin with: an idle lane's values are computed on and never kept.
  int32_t l[W] = {}, m[W] = {}, start[W] = {}, nm[W] = {}, iter[W] = {}, job[W] = {};
  float s[W] = {}, c[W] = {}, p[W] = {}, g[W] = {};
};

float& lane_el(float* x, int j, int q) { return x[j * W + q]; }

// The implicit shift of a sweep on l..m of lane q (fast_tqli_row1's first lines).
// Returns false, setting nothing up, where the straightforward solver would pause: the
// lane's realisation is then held (see fast_tqli_row1).
bool begin_sweep(LaneSet& ls, int q) {
  const int l = ls.l[q], m = ls.m[q];
  if (ls.iter[q] == ls.sweep_limit) return false;
  ++ls.iter[q];
  ls.s[q] = 1.0f;
  ls.c[q] = 1.0f;
  ls.p[q] = 0.0f;
  ls.g[q] = ql_shift(lane_el(ls.d, l, q), lane_el(ls.d, l + 1, q), lane_el(ls.e, l, q),
                     lane_el(ls.d, m, q));
  ls.start[q] = m - 1;
  ls.nm[q] = m;
  return true;
}

enum Next { kDone, kSweep, kHeld };

// From eigenvalue l of lane q on: the search for a negligible sub-diagonal element,
// moving on past converged eigenvalues, and the next sweep set up.
Next find_block(LaneSet& ls, int q) {
  const int n = ls.n;
  for (;;) {
    int l = ls.l[q];
    if (l >= n) return kDone;
    int m = l;
    for (; m <= n - 2; ++m)
      if (negligible(lane_el(ls.e, m, q), lane_el(ls.d, m, q), lane_el(ls.d, m + 1, q))) break;
    if (m == l) {
      ls.l[q] = l + 1;
      ls.iter[q] = 0;
      continue;
    }
    ls.m[q] = m;
    return begin_sweep(ls, q) ? kSweep : kHeld;
  }
}

// End of a sweep of lane q: the last lines of the sweep, the convergence test of
// eigenvalue l; the sub-diagonal tests made during the sweep (nm = the first
// negligible index above l) stand for the search above l.
Next end_sweep(LaneSet& ls, int q) {
  const int l = ls.l[q], m = ls.m[q];
  ql_end_sweep(lane_el(ls.d, l, q), lane_el(ls.e, l, q), lane_el(ls.e, m, q), ls.p[q], ls.g[q]);
  const int next = ls.nm[q];
  if (!negligible(lane_el(ls.e, l, q), lane_el(ls.d, l, q), lane_el(ls.d, l + 1, q))) {
    ls.m[q] = next;
    return begin_sweep(ls, q) ? kSweep : kHeld;
  }
  ls.l[q] = l + 1;
  ls.iter[q] = 0;
  if (next > l + 1) {
    ls.m[q] = next;
    return begin_sweep(ls, q) ? kSweep : kHeld;
  }
  return find_block(ls, q);
}

__attribute__((target("avx512f"))) inline __m512 vabs(__m512 x) {
  return _mm512_castsi512_ps(
      _mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(0x7fffffff)));
}

// negligible() of ql_sweep.h on 16 lanes, every case (vnegligible's slow path).
__attribute__((target("avx512f"), noinline)) __mmask16 vnegligible_any(__m512i db, __m512i eb) {
  const __m512i f = _mm512_srli_epi32(db, 23);
  const __m512i t = _mm512_sub_epi32(f, _mm512_set1_epi32(64));
  const __mmask16 normal = _mm512_cmpgt_epi32_mask(t, _mm512_setzero_si512());
  // Below the normal range: 1 << (t + 22); a negative count gives 0 in sllv.
  __m512i limit =
      _mm512_sllv_epi32(_mm512_set1_epi32(1), _mm512_add_epi32(t, _mm512_set1_epi32(22)));
  limit = _mm512_mask_slli_epi32(limit, normal, t, 23);
  const __mmask16 zero_f = _mm512_cmpeq_epi32_mask(f, _mm512_setzero_si512());
  limit = _mm512_mask_mov_epi32(limit, zero_f, _mm512_setzero_si512());
  __mmask16 result = _mm512_cmple_epu32_mask(eb, limit);
  // dd infinite or NaN: any non-NaN e is negligible beside an infinite dd.
  const __mmask16 top = _mm512_cmpeq_epi32_mask(f, _mm512_set1_epi32(255));
  if (top) {
    const __mmask16 inf_dd = _mm512_cmpeq_epi32_mask(db, _mm512_set1_epi32(0x7f800000));
    const __mmask16 e_ok = _mm512_cmple_epu32_mask(eb, _mm512_set1_epi32(0x7f800000));
    result = (__mmask16)((result & ~top) | (top & inf_dd & e_ok));
  }
  return result;
}

// negligible() of ql_sweep.h in the lanes of `lanes` (the others give 0). Where dd's
// biased exponent f is in 65..254 (dd from 2^-62 up, finite), the limit 2^(E - 64) is
// the float of exponent f - 64: dd's exponent bits less 64 << 23. Lanes outside that
// range, rare, take the path for every case.
__attribute__((target("avx512f"))) inline __mmask16 vnegligible(__mmask16 lanes, __m512 e,
                                                                __m512 d1, __m512 d2) {
  const __m512i db = _mm512_castps_si512(_mm512_add_ps(vabs(d1), vabs(d2)));
  const __m512i eb = _mm512_castps_si512(vabs(e));
  const __m512i exponent = _mm512_and_si512(db, _mm512_set1_epi32(0x7f800000));
  const __m512i limit = _mm512_sub_epi32(exponent, _mm512_set1_epi32(64 << 23));
  const __mmask16 special =
      _mm512_mask_cmple_epi32_mask(lanes, limit, _mm512_setzero_si512()) |
      _mm512_mask_cmpeq_epi32_mask(lanes, exponent, _mm512_set1_epi32(0x7f800000));
  if (special) return lanes & vnegligible_any(db, eb);
  return _mm512_mask_cmple_epu32_mask(lanes, eb, limit);
}

// vnegligible on 16 loaded lanes, for negligible_16.
__attribute__((target("avx512f"))) void negligible_lanes(const float* e, const float* d1,
                                                         const float* d2, bool* out) {
  const __mmask16 m =
      vnegligible(0xffff, _mm512_loadu_ps(e), _mm512_loadu_ps(d1), _mm512_loadu_ps(d2));
  for (int q = 0; q < W; ++q) out[q] = (m >> q) & 1;
}

// The realisations still to iterate, shared by the lane sets of one thread.
struct Jobs {
  int n, count;
  std::atomic<int>* next;  // shared by every thread that works on the same list
  float* const* d;
  float* const* e;
  float* const* z;
  int* held;  // per realisation: 0 done, or the eigenvalue (from 1) it is held at
};

#define LANES_INLINE __attribute__((target("avx512f"), always_inline)) inline

// One set of 16 lanes; step_sets runs the steps of four sets together, so that the
// long dependency chain of one rotation (two divisions and a square root) of one set
// overlaps with the others'.
struct LaneRunner {
  LaneSet ls;
  Jobs* jobs;
  int live = 0;
  int i = -1, lo = 0;  // the sweep index of the current pass and its lower end
  __m512 s, c, p, g, zcarry, dprev;
  __m512i lv, sv, nmv;
  __mmask16 refilled = 0;
  __mmask16 ended = 0;  // lanes whose sweep ended in the current pass

  // Loads realisations into lane q until one needs sweeps (false when none is left).
  bool fill(int q) {
    const int n = ls.n;
    for (;;) {
      const int r = jobs->next->fetch_add(1);
      if (r >= jobs->count) break;
      for (int j = 0; j < n; ++j) {
        lane_el(ls.d, j, q) = jobs->d[r][j];
        lane_el(ls.e, j, q) = j + 1 < n ? jobs->e[r][j + 1] : 0.0f;  // tqli's shift of e
        lane_el(ls.z, j, q) = jobs->z[r][j];
      }
      ls.job[q] = r;
      ls.l[q] = 0;
      ls.iter[q] = 0;
      const Next next = find_block(ls, q);
      if (next == kSweep) return true;
      unload(q, next == kHeld);
    }
    ls.job[q] = -1;
    ls.l[q] = n;
    ls.start[q] = -1;
    return false;
  }
  // The lane's realisation back to its arrays: done, or held where the
  // straightforward solver pauses (then e too, already shifted, for the resume).
  void unload(int q, bool held) {
    const int r = ls.job[q];
    for (int j = 0; j < ls.n; ++j) {
      jobs->d[r][j] = lane_el(ls.d, j, q);
      jobs->z[r][j] = lane_el(ls.z, j, q);
      if (held) jobs->e[r][j] = lane_el(ls.e, j, q);
    }
    jobs->held[r] = held ? ls.l[q] + 1 : 0;
  }

  LANES_INLINE void save() {
    _mm512_storeu_ps(ls.s, s);
    _mm512_storeu_ps(ls.c, c);
    _mm512_storeu_ps(ls.p, p);
    _mm512_storeu_ps(ls.g, g);
    _mm512_storeu_si512(ls.nm, nmv);
  }
  LANES_INLINE void restore() {
    s = _mm512_loadu_ps(ls.s);
    c = _mm512_loadu_ps(ls.c);
    p = _mm512_loadu_ps(ls.p);
    g = _mm512_loadu_ps(ls.g);
    lv = _mm512_loadu_si512(ls.l);
    sv = _mm512_loadu_si512(ls.start);
    nmv = _mm512_loadu_si512(ls.nm);
  }

  // A pass of the sweep index from the highest block start down to the lowest l.
  LANES_INLINE void begin_pass() {
    int hi = -1;
    lo = ls.n;
    for (int q = 0; q < W; ++q) {
      if (ls.job[q] < 0) continue;
      if (ls.start[q] > hi) hi = ls.start[q];
      if (ls.l[q] < lo) lo = ls.l[q];
    }
    i = hi;
    restore();
    zcarry = _mm512_setzero_ps();
    dprev = _mm512_setzero_ps();
    // A lane given a new realisation during the pass waits for the next pass.
    refilled = 0;
  }

  // The control of a step: the end of a pass (the lanes whose sweeps ended in it:
  // their last lines, the next block) and the lanes whose block holds index i. Returns
  // those lanes; with none, the step is over (i moved on).
  LANES_INLINE __mmask16 begin_step() {
    if (live == 0) return 0;
    if (i < lo) {
      if (ended) finish_sweeps(ended);
      ended = 0;
      if (live == 0) return 0;
      save();
      begin_pass();
    }
    const __m512i iv = _mm512_set1_epi32(i);
    const __mmask16 act =
        _mm512_cmple_epi32_mask(iv, sv) & _mm512_cmpge_epi32_mask(iv, lv) & (__mmask16)~refilled;
    if (!act) --i;
    return act;
  }

  __attribute__((target("avx512f"), noinline)) void finish_sweeps(__mmask16 done) {
    save();
    for (int q = 0; q < W; ++q) {
      if (!((done >> q) & 1)) continue;
      const Next next = end_sweep(ls, q);
      if (next != kSweep) {
        unload(q, next == kHeld);
        if (fill(q))
          refilled = (__mmask16)(refilled | (1u << q));
        else
          --live;
      }
    }
    restore();
  }
};

// One step of K lane sets: the rotation at index i of each set for every lane whose
// block holds it. The sets go stage by stage through one straight block, so that
// their chains (a division, a square root and a second division, one after the
// other) are in flight together: the processor's scheduler takes instructions in
// program order, and one set's chain alone would fill it, each step waiting for the
// last.
template <int K>
LANES_INLINE void step_sets(LaneRunner* const* set) {
  __mmask16 act[K], first[K];
  int idx[K];
  bool any = false;
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    act[k] = set[k]->begin_step();
    idx[k] = act[k] ? set[k]->i : 0;  // an idle set computes on row 0 and keeps nothing
    any = any || act[k] != 0;
  }
  if (!any) return;
  const __m512 two = _mm512_set1_ps(2.0f), one = _mm512_set1_ps(1.0f);
  __m512 ev[K], di[K], di1[K], zi[K], zi1[K], b[K], num[K], den[K];
  __mmask16 big[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    LaneRunner& r = *set[k];
    const int i = idx[k];
    first[k] = _mm512_mask_cmpeq_epi32_mask(act[k], _mm512_set1_epi32(i), r.sv);
    ev[k] = _mm512_load_ps(r.ls.e + i * W);
    di[k] = _mm512_load_ps(r.ls.d + i * W);
    di1[k] = _mm512_load_ps(r.ls.d + (i + 1) * W);
    zi[k] = _mm512_load_ps(r.ls.z + i * W);
    zi1[k] = _mm512_mask_blend_ps(first[k], r.zcarry, _mm512_load_ps(r.ls.z + (i + 1) * W));
    // The rotation: f = s e(i), b = c e(i); the branch on |f| >= |g| as a blend.
    const __m512 f = _mm512_mul_ps(r.s, ev[k]);
    b[k] = _mm512_mul_ps(r.c, ev[k]);
    big[k] = _mm512_cmp_ps_mask(vabs(f), vabs(r.g), _CMP_GE_OQ);
    num[k] = _mm512_mask_blend_ps(big[k], f, r.g);
    den[k] = _mm512_mask_blend_ps(big[k], r.g, f);
  }
  __m512 t[K], rt[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) t[k] = _mm512_div_ps(num[k], den[k]);
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) rt[k] = _mm512_sqrt_ps(_mm512_add_ps(_mm512_mul_ps(t[k], t[k]), one));
  __m512 u[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) u[k] = _mm512_div_ps(one, rt[k]);
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    LaneRunner& r = *set[k];
    const int i = idx[k];
    const __m512 enew = _mm512_mul_ps(den[k], rt[k]);
    const __m512 tu = _mm512_mul_ps(t[k], u[k]);
    const __m512 cn = _mm512_mask_blend_ps(big[k], u[k], tu);
    const __m512 sn = _mm512_mask_blend_ps(big[k], tu, u[k]);
    const __m512 g2 = _mm512_sub_ps(di1[k], r.p);
    const __m512 r2 = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(di[k], g2), sn),
                                    _mm512_mul_ps(_mm512_mul_ps(two, cn), b[k]));
    const __m512 pn = _mm512_mul_ps(sn, r2);
    const __m512 dnew = _mm512_add_ps(g2, pn);
    const __m512 gn = _mm512_sub_ps(_mm512_mul_ps(cn, r2), b[k]);
    const __m512 znew1 = _mm512_add_ps(_mm512_mul_ps(sn, zi[k]), _mm512_mul_ps(cn, zi1[k]));
    const __m512 znew0 = _mm512_sub_ps(_mm512_mul_ps(cn, zi[k]), _mm512_mul_ps(sn, zi1[k]));
    const __mmask16 a = act[k];
    _mm512_mask_store_ps(r.ls.e + (i + 1) * W, a, enew);
    _mm512_mask_store_ps(r.ls.d + (i + 1) * W, a, dnew);
    _mm512_mask_store_ps(r.ls.z + (i + 1) * W, a, znew1);
    _mm512_mask_store_ps(r.ls.z + i * W, a, znew0);
    // Sub-diagonal test of index i + 1, now final, below the block's top.
    const __m512i iv = _mm512_set1_epi32(i);
    const __mmask16 neg = vnegligible(a & ~first[k], enew, dnew, r.dprev);
    r.nmv = _mm512_mask_mov_epi32(r.nmv, neg, _mm512_add_epi32(iv, _mm512_set1_epi32(1)));
    r.s = _mm512_mask_mov_ps(r.s, a, sn);
    r.c = _mm512_mask_mov_ps(r.c, a, cn);
    r.p = _mm512_mask_mov_ps(r.p, a, pn);
    r.g = _mm512_mask_mov_ps(r.g, a, gn);
    r.zcarry = _mm512_mask_mov_ps(r.zcarry, a, znew0);
    r.dprev = _mm512_mask_mov_ps(r.dprev, a, dnew);
    // A lane whose sweep ends here idles to the end of the pass (it could not start
    // its next sweep before the next pass anyway); its p, g and nm stay as they are.
    r.ended = (__mmask16)(r.ended | _mm512_mask_cmpeq_epi32_mask(a, iv, r.lv));
    if (a) --r.i;
  }
}

__attribute__((target("avx512f"))) void run_lanes(int n, int count, float* const* d,
                                                  float* const* e, float* const* z, int* held,
                                                  std::atomic<int>* next, int sweep_limit) {
  constexpr int kSets = 4;  // step_sets is dispatched below for 1 to 4 live sets
  const size_t len = (size_t)(n + 2) * W;
  std::unique_ptr<float[]> mem(new float[kSets * 3 * len + 16]());
  float* base = mem.get();
  while (((uintptr_t)base & 63u) != 0) ++base;
  Jobs jobs = {n, count, next, d, e, z, held};
  LaneRunner sets[kSets];
  for (int k = 0; k < kSets; ++k) {
    LaneRunner& run = sets[k];
    run.jobs = &jobs;
    run.ls.n = n;
    run.ls.sweep_limit = sweep_limit;
    run.ls.d = base + (3 * k) * len;
    run.ls.e = base + (3 * k + 1) * len;
    run.ls.z = base + (3 * k + 2) * len;
  }
  // The first set's lanes first: a few realisations share one vector, so that only
  // the sets with work step (step_sets costs a whole step per live set).
  for (int k = 0; k < kSets; ++k) {
    for (int q = 0; q < W; ++q)
      if (sets[k].fill(q)) ++sets[k].live;
    sets[k].begin_pass();
  }
  // Only the sets with lanes still working take part: a set with none would cost a
  // whole step for nothing.
  LaneRunner* live[kSets];
  for (;;) {
    int n_live = 0;
    for (int k = 0; k < kSets; ++k)
      if (sets[k].live > 0) live[n_live++] = &sets[k];
    switch (n_live) {
      case 4: step_sets<4>(live); break;
      case 3: step_sets<3>(live); break;
      case 2: step_sets<2>(live); break;
      case 1: step_sets<1>(live); break;
      default: return;
    }
  }
}

}  // namespace
#endif

bool negligible_16(const float* e, const float* d1, const float* d2, bool* out) {
#if FAST_HAVE_AVX512
  if (!fast_cpu_has_avx512()) return false;
  negligible_lanes(e, d1, d2, out);
  return true;
#else
  (void)e, (void)d1, (void)d2, (void)out;
  return false;
#endif
}

void tqli_row1_shared(int n, int count, float* const* d, float* const* e, float* const* z,
                      int* held, std::atomic<int>* next, int sweep_limit, Kernels kernels) {
#if FAST_HAVE_AVX512
  if (n > 1 && kernels == Kernels::best && fast_cpu_has_avx512()) {
    run_lanes(n, count, d, e, z, held, next, sweep_limit);
    return;
  }
#endif
  (void)kernels;
  for (int r = next->fetch_add(1); r < count; r = next->fetch_add(1))
    held[r] = fast_tqli_row1(d[r], e[r], n, z[r], sweep_limit);
}

void tqli_row1_many(int n, int count, float* const* d, float* const* e, float* const* z, int* held,
                    int sweep_limit, Kernels kernels) {
  std::atomic<int> next(0);
  tqli_row1_shared(n, count, d, e, z, held, &next, sweep_limit, kernels);
}

}  // namespace goe
