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

// The rotation state s, c, p, g of the lanes of one vector.
template <class V>
struct State {
  typename V::T s, c, p, g;
};

// Row i of the vector at lane offset o, every lane as its bounds say: the state after
// it. A call of its own, the state passed by value: the rare masked rows then leave the
// fast form's state in registers (inlined, or through references, they made the
// compiler keep that state on the stack, written at every fast row).
template <class V>
__attribute__((noinline)) State<V> masked_row(const SweepArgs& a, int i, std::size_t o,
                                              typename V::T s, typename V::T c, typename V::T p,
                                              typename V::T g) {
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
  V::store_where(a.stop + o, vanished, row);
  const M below_top = V::both(rotates, V::lt(row, hi));
  const M split = V::both(below_top, negligible<V>(t.r, t.dn, V::load(r1 + 3 * L)));
  V::store_where(a.hit + o, split, V::set((double)(i + 1)));
  return State<V>{V::select(rotates, t.sn, s), V::select(rotates, t.cn, c),
                  V::select(rotates, t.pn, p), V::select(rotates, t.gn, g)};
}

// The fast form's state of the vectors Q..NV-1 of a sweep (one member per vector, not
// an array: the compiler then keeps s, c, p, g in registers across the rows, where an
// array indexed by the vector was written to the stack at every row).
template <class V, int Q, int NV>
struct Vectors {
  typename V::T s, c, p, g;
  int fast_lo, fast_hi;  // the rows of the fast form
  Vectors<V, Q + 1, NV> rest;

  static constexpr std::size_t kOffset = (std::size_t)Q * V::kWidth;

  void load(const SweepArgs& a) {
    constexpr int W = V::kWidth;
    s = V::load(a.s + kOffset);
    c = V::load(a.c + kOffset);
    p = V::load(a.p + kOffset);
    g = V::load(a.g + kOffset);
    // Rows where every lane rotates strictly below its top: max lo .. min hi - 1
    // (empty when a lane is idle, lo > hi).
    double lo_max = a.lo[kOffset], hi_min = a.hi[kOffset];
    for (int k = 1; k < W; ++k) {
      lo_max = a.lo[kOffset + k] > lo_max ? a.lo[kOffset + k] : lo_max;
      hi_min = a.hi[kOffset + k] < hi_min ? a.hi[kOffset + k] : hi_min;
    }
    fast_lo = (int)lo_max;
    fast_hi = (int)hi_min - 1;
    rest.load(a);
  }

  void store(const SweepArgs& a) const {
    V::store(a.s + kOffset, s);
    V::store(a.c + kOffset, c);
    V::store(a.p + kOffset, p);
    V::store(a.g + kOffset, g);
    rest.store(a);
  }

  // Row i of this vector and the rest.
  void row(const SweepArgs& a, int i, double* r0, double* r1, std::size_t L) {
    using T = typename V::T;
    constexpr std::size_t o = kOffset;
    bool fast = i <= fast_hi && i >= fast_lo;
    if (fast) {
      const T z0 = V::load(r0 + 2 * L + o), z1 = V::load(r1 + 2 * L + o);
      const Rotation<V> t(s, c, p, g, V::load(r0 + L + o), V::load(r0 + o), V::load(r1 + o), z0,
                          z1);
      if (V::none(V::eq(t.r, V::set(0.0)))) {
        V::store(r1 + L + o, t.r);
        V::store(r1 + o, t.dn);
        V::store(r1 + 2 * L + o, t.z1n);
        V::store(r0 + 2 * L + o, t.z0n);
        s = t.sn;
        c = t.cn;
        p = t.pn;
        g = t.gn;
        const typename V::M split = negligible<V>(t.r, t.dn, V::load(r1 + 3 * L + o));
        if (!V::none(split)) V::store_where(a.hit + o, split, V::set((double)(i + 1)));
      } else {  // a lane's sweep stops here: the rest of it in the masked form
        fast = false;
        fast_hi = -1;
      }
    }
    if (!fast) {
      const State<V> next = masked_row<V>(a, i, o, s, c, p, g);
      s = next.s;
      c = next.c;
      p = next.p;
      g = next.g;
    }
    rest.row(a, i, r0, r1, L);
  }
};

template <class V, int NV>
struct Vectors<V, NV, NV> {
  void load(const SweepArgs&) {}
  void store(const SweepArgs&) const {}
  void row(const SweepArgs&, int, double*, double*, std::size_t) {}
};

template <class V, int NV>
void sweep_vectors(const SweepArgs& a) {
  const std::size_t L = (std::size_t)a.lanes;
  Vectors<V, 0, NV> v;
  v.load(a);
  for (int i = a.imax; i >= a.imin; --i) {
    double* const r0 = a.rows + (std::size_t)i * 3 * L;  // row i: d, e, z
    v.row(a, i, r0, r0 + 3 * L, L);                      // and row i + 1
  }
  v.store(a);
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
