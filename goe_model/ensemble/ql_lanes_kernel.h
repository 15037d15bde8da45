// The lockstep row sweep of ql_lanes.h, written once for every instruction set: V is a
// vector of V::kWidth doubles with the operations below (each unit defines its own V
// in an unnamed namespace and includes this file after it). Included only by the
// units ql_lanes_<set>.cpp.
//
// V: T (the vector), M (a lane mask), load/store (unaligned), set (broadcast), add,
// sub, mul, div, sqrt (IEEE, correctly rounded), abs, le/lt/eq (ordered comparisons),
// both (a and b), but_not (a and not b), select(m, a, b) (a where m, else b).
#pragma once
#include "ql_lanes.h"

namespace goe::ensemble {
namespace {

// The rotation at row i of the implicit QL sweep (bottom up), for nv vectors of lanes,
// each lane only where lo <= i <= hi and its sweep has not stopped:
//   f = s e_i, b = c e_i, r = sqrt(f^2 + g^2), e_{i+1} = r,
//   s = f/r, c = g/r (one division: 1/r), h = d_{i+1} - p,
//   r' = (d_i - h) s + 2 c b, p = s r', d_{i+1} = h + p, g = c r' - b,
//   (z_i, z_{i+1}) <- (c z_i - s z_{i+1}, s z_i + c z_{i+1}).
// r = 0 ends the lane's sweep at once (d_{i+1} -= p, e_{i+1} = 0): its block splits
// there. After each rotation the element e_{i+1} (i < hi) is tested against its two
// diagonal neighbours, |e| <= eps/2 (|d_{i+1}| + |d_{i+2}|), both final for this sweep:
// the lowest such row is the next split, found without a search of its own.
template <class V, int NV>
void sweep_vectors(const SweepArgs& a) {
  using T = typename V::T;
  using M = typename V::M;
  constexpr int W = V::kWidth;
  const std::size_t L = (std::size_t)a.lanes;
  T lo[NV], hi[NV], s[NV], c[NV], p[NV], g[NV], hit[NV], stop[NV];
  for (int q = 0; q < NV; ++q) {
    lo[q] = V::load(a.lo + q * W);
    hi[q] = V::load(a.hi + q * W);
    s[q] = V::load(a.s + q * W);
    c[q] = V::load(a.c + q * W);
    p[q] = V::load(a.p + q * W);
    g[q] = V::load(a.g + q * W);
    hit[q] = V::load(a.hit + q * W);
    stop[q] = V::load(a.stop + q * W);
  }
  const T zero = V::set(0.0), one = V::set(1.0), two = V::set(2.0);
  const T half_eps = V::set(0x1p-53);  // DBL_EPSILON / 2
  for (int i = a.imax; i >= a.imin; --i) {
    const T row = V::set((double)i), next_row = V::set((double)(i + 1));
    double* const r0 = a.rows + (std::size_t)i * 3 * L;  // row i: d, e, z
    double* const r1 = r0 + 3 * L;                       // row i + 1
    const double* const r2 = r1 + 3 * L;                 // row i + 2 (d only)
    for (int q = 0; q < NV; ++q) {
      const std::size_t o = (std::size_t)q * W;
      const M in_block = V::both(V::le(lo[q], row), V::le(row, hi[q]));
      const M live = V::both(in_block, V::lt(stop[q], zero));
      const T e0 = V::load(r0 + L + o), e1 = V::load(r1 + L + o);
      const T d0 = V::load(r0 + o), d1 = V::load(r1 + o), d2 = V::load(r2 + o);
      const T z0 = V::load(r0 + 2 * L + o), z1 = V::load(r1 + 2 * L + o);
      const T f = V::mul(s[q], e0);
      const T b = V::mul(c[q], e0);
      const T r = V::sqrt(V::add(V::mul(f, f), V::mul(g[q], g[q])));
      const M vanished = V::both(live, V::eq(r, zero));
      const M rotates = V::but_not(live, vanished);
      const T inv = V::div(one, r);
      const T sn = V::mul(f, inv);
      const T cn = V::mul(g[q], inv);
      const T h = V::sub(d1, p[q]);
      const T rr = V::add(V::mul(V::sub(d0, h), sn), V::mul(V::mul(two, cn), b));
      const T pn = V::mul(sn, rr);
      const T dn = V::add(h, pn);
      const T gn = V::sub(V::mul(cn, rr), b);
      const T z1n = V::add(V::mul(sn, z0), V::mul(cn, z1));
      const T z0n = V::sub(V::mul(cn, z0), V::mul(sn, z1));
      V::store(r1 + L + o, V::select(live, r, e1));
      V::store(r1 + o, V::select(rotates, dn, V::select(vanished, h, d1)));
      V::store(r1 + 2 * L + o, V::select(rotates, z1n, z1));
      V::store(r0 + 2 * L + o, V::select(rotates, z0n, z0));
      s[q] = V::select(rotates, sn, s[q]);
      c[q] = V::select(rotates, cn, c[q]);
      p[q] = V::select(rotates, pn, p[q]);
      g[q] = V::select(rotates, gn, g[q]);
      stop[q] = V::select(vanished, row, stop[q]);
      const M below_top = V::both(rotates, V::lt(row, hi[q]));
      const M negligible =
          V::both(below_top, V::le(r, V::mul(half_eps, V::add(V::abs(dn), V::abs(d2)))));
      hit[q] = V::select(negligible, next_row, hit[q]);
    }
  }
  for (int q = 0; q < NV; ++q) {
    V::store(a.s + q * W, s[q]);
    V::store(a.c + q * W, c[q]);
    V::store(a.p + q * W, p[q]);
    V::store(a.g + q * W, g[q]);
    V::store(a.hit + q * W, hit[q]);
    V::store(a.stop + q * W, stop[q]);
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
