// The lockstep row sweep of ql_lanes.h, written once for every instruction set: V is a
// vector of V::kWidth doubles with the operations below (each unit defines its own V
// in an unnamed namespace and includes this file after it). Included only by the
// units ql_lanes_<set>.cpp.
//
// V: T (the vector), M (a lane mask), load/store (unaligned), set (broadcast), add,
// sub, mul, div, sqrt (IEEE, correctly rounded), fma(a, b, c) = a b + c and
// fms(a, b, c) = a b - c (fused: one rounding, as std::fma), abs, le/lt/eq (ordered
// comparisons),
// both (a and b), but_not (a and not b), select(m, a, b) (a where m, else b), none(m)
// (no lane set), store_where(x, m, v) (v into the lanes of x where m, the others
// untouched).
#pragma once
#include "ql_lanes.h"

namespace goe::ensemble {
namespace {

// The rotation at row i of the implicit QL sweep (bottom up), in each lane of a vector:
//   f = s e_i, b = c e_i, r = sqrt(f^2 + g^2), e_{i+1} = r,
//   s = f/r, c = g/r (one division: 1/r), h = d_{i+1} - p,
//   r' = (d_i - h) s + 2 c b, p = s r', d_{i+1} = h + p, g = c r' - b,
//   (z_i, z_{i+1}) <- (c z_i - s z_{i+1}, s z_i + c z_{i+1}).
// Five of the sums are fused multiply-adds, each with one rounding where the plain
// form has two: f^2 + g^2 (g^2 fused, f^2 rounded), r' ((d_i - h) s fused, 2 c b
// rounded), g (c r' fused), and the two z (their first products fused). That is five
// operations fewer per rotation, and the chain from one row's g to the next (g^2 + f^2,
// sqrt, 1/r, c, 2 c b, r', g) three operations shorter. Every path fuses the same
// products (hardware FMA, or std::fma where the set has none), so the bits stay the
// same on all of them.
// r = 0 ends the lane's sweep at once (d_{i+1} -= p, e_{i+1} = 0): its block splits
// there. After each rotation the element e_{i+1} (i < hi) is tested against its two
// diagonal neighbours, |e| <= eps/2 (|d_{i+1}| + |d_{i+2}|), both final for this sweep:
// the lowest such row is the next split, found without a search of its own.
//
// Two forms of the same arithmetic. The fast form serves a vector whose lanes all
// rotate at row i strictly below their block's top (nearly every row of a sweep): no
// masks but the rare r = 0 (then the row is redone in the masked form) and the rare
// negligible element. The masked form serves the rows where some lane is outside its
// block or has stopped; its per-lane bounds live in memory, keeping the registers for
// the fast form's state.

template <class V>
struct Rotation {  // one row's rotation in the lanes of one vector
  typename V::T r, sn, cn, h, pn, dn, gn, z0n, z1n;

  Rotation(typename V::T s, typename V::T c, typename V::T p, typename V::T g, typename V::T e0,
           typename V::T d0, typename V::T d1, typename V::T z0, typename V::T z1) {
    using T = typename V::T;
    const T f = V::mul(s, e0);
    const T b = V::mul(c, e0);
    r = V::sqrt(V::fma(g, g, V::mul(f, f)));
    const T inv = V::div(V::set(1.0), r);
    sn = V::mul(f, inv);
    cn = V::mul(g, inv);
    h = V::sub(d1, p);
    const T rr = V::fma(V::sub(d0, h), sn, V::mul(cn, V::add(b, b)));  // 2 b: exact
    pn = V::mul(sn, rr);
    dn = V::add(h, pn);
    gn = V::fms(cn, rr, b);
    z1n = V::fma(sn, z0, V::mul(cn, z1));
    z0n = V::fms(cn, z0, V::mul(sn, z1));
  }
};

// |e| <= eps/2 (|d1| + |d2|), the split test.
template <class V>
typename V::M negligible(typename V::T e, typename V::T d1, typename V::T d2) {
  return V::le(e, V::mul(V::set(0x1p-53), V::add(V::abs(d1), V::abs(d2))));
}

// Row i of the vector at lane offset o, every lane as its bounds say.
template <class V>
void masked_row(const SweepArgs& a, int i, std::size_t o, typename V::T& s, typename V::T& c,
                typename V::T& p, typename V::T& g) {
  using T = typename V::T;
  using M = typename V::M;
  const std::size_t L = (std::size_t)a.lanes;
  double* const r0 = a.rows + (std::size_t)i * 3 * L + o;  // row i: d, e, z
  double* const r1 = r0 + 3 * L;                           // row i + 1
  const T row = V::set((double)i);
  const T hi = V::load(a.hi + o), stop = V::load(a.stop + o);
  const M in_block = V::both(V::le(V::load(a.lo + o), row), V::le(row, hi));
  const M live = V::both(in_block, V::lt(stop, V::set(0.0)));
  const T d1 = V::load(r1), z0 = V::load(r0 + 2 * L), z1 = V::load(r1 + 2 * L);
  const Rotation<V> t(s, c, p, g, V::load(r0 + L), V::load(r0), d1, z0, z1);
  const M vanished = V::both(live, V::eq(t.r, V::set(0.0)));
  const M rotates = V::but_not(live, vanished);
  V::store_where(r1 + L, live, t.r);
  V::store(r1, V::select(rotates, t.dn, V::select(vanished, t.h, d1)));
  V::store_where(r1 + 2 * L, rotates, t.z1n);
  V::store_where(r0 + 2 * L, rotates, t.z0n);
  s = V::select(rotates, t.sn, s);
  c = V::select(rotates, t.cn, c);
  p = V::select(rotates, t.pn, p);
  g = V::select(rotates, t.gn, g);
  V::store_where(a.stop + o, vanished, row);
  const M below_top = V::both(rotates, V::lt(row, hi));
  const M split = V::both(below_top, negligible<V>(t.r, t.dn, V::load(r1 + 3 * L)));
  V::store_where(a.hit + o, split, V::set((double)(i + 1)));
}

template <class V, int NV>
void sweep_vectors(const SweepArgs& a) {
  using T = typename V::T;
  constexpr int W = V::kWidth;
  const std::size_t L = (std::size_t)a.lanes;
  T s[NV], c[NV], p[NV], g[NV];
  int fast_lo[NV], fast_hi[NV];  // the rows of the fast form, per vector
  for (int q = 0; q < NV; ++q) {
    s[q] = V::load(a.s + q * W);
    c[q] = V::load(a.c + q * W);
    p[q] = V::load(a.p + q * W);
    g[q] = V::load(a.g + q * W);
    // Rows where every lane rotates strictly below its top: max lo .. min hi - 1
    // (empty when a lane is idle, lo > hi).
    double lo_max = a.lo[q * W], hi_min = a.hi[q * W];
    for (int k = 1; k < W; ++k) {
      lo_max = a.lo[q * W + k] > lo_max ? a.lo[q * W + k] : lo_max;
      hi_min = a.hi[q * W + k] < hi_min ? a.hi[q * W + k] : hi_min;
    }
    fast_lo[q] = (int)lo_max;
    fast_hi[q] = (int)hi_min - 1;
  }
  for (int i = a.imax; i >= a.imin; --i) {
    double* const r0 = a.rows + (std::size_t)i * 3 * L;  // row i: d, e, z
    double* const r1 = r0 + 3 * L;                       // row i + 1
#pragma GCC unroll 16
    for (int q = 0; q < NV; ++q) {
      const std::size_t o = (std::size_t)q * W;
      bool fast = i <= fast_hi[q] && i >= fast_lo[q];
      if (fast) {
        const T z0 = V::load(r0 + 2 * L + o), z1 = V::load(r1 + 2 * L + o);
        const Rotation<V> t(s[q], c[q], p[q], g[q], V::load(r0 + L + o), V::load(r0 + o),
                            V::load(r1 + o), z0, z1);
        if (V::none(V::eq(t.r, V::set(0.0)))) {
          V::store(r1 + L + o, t.r);
          V::store(r1 + o, t.dn);
          V::store(r1 + 2 * L + o, t.z1n);
          V::store(r0 + 2 * L + o, t.z0n);
          s[q] = t.sn;
          c[q] = t.cn;
          p[q] = t.pn;
          g[q] = t.gn;
          const typename V::M split = negligible<V>(t.r, t.dn, V::load(r1 + 3 * L + o));
          if (!V::none(split)) V::store_where(a.hit + o, split, V::set((double)(i + 1)));
        } else {  // a lane's sweep stops here: the rest of it in the masked form
          fast = false;
          fast_hi[q] = -1;
        }
      }
      if (!fast) masked_row<V>(a, i, o, s[q], c[q], p[q], g[q]);
    }
  }
  for (int q = 0; q < NV; ++q) {
    V::store(a.s + q * W, s[q]);
    V::store(a.c + q * W, c[q]);
    V::store(a.p + q * W, p[q]);
    V::store(a.g + q * W, g[q]);
  }
}

// The sweep with the fewest vectors, a power of two, that cover the used lanes (the
// row stride, the power of two >= used, then holds them all).
template <class V, int NV = 1>
void sweep_group(const SweepArgs& a) {
  if constexpr (NV * V::kWidth < kGroupLanes) {
    if (NV * V::kWidth < a.used) return sweep_group<V, 2 * NV>(a);
  }
  sweep_vectors<V, NV>(a);
}

}  // namespace
}  // namespace goe::ensemble
