// The decay-out sums of ql_lanes.h's decay_lanes, written once for every instruction
// set with the V of the unit that includes it (ql_lanes_kernel.h lists V's
// operations). Included only by the units ql_lanes_<set>.cpp, after V.
#pragma once
#include "ql_lanes.h"

namespace goe::ensemble {
namespace {

// Every lane of a vector sums its own weights in the order i = 0..n-1, as the scalar
// decay_probability does: per term q = 1 - w, t = w/(q + w r), kept += q t, lost += w t.
// Four ratios r share one pass over the weights (four sums in flight, the weights read
// once per four).
template <class V>
void decay_vectors(const DecayArgs& a) {
  using T = typename V::T;
  constexpr int W = V::kWidth;
  constexpr int kR = 4;  // ratios per pass
  for (int o = 0; o < a.used; o += W) {
    for (int j0 = 0; j0 < a.ny; j0 += kR) {
      T r[kR], kept[kR], lost[kR];
      for (int k = 0; k < kR; ++k) {  // past the last ratio: the last one again, unused
        r[k] = V::set(a.r[j0 + k < a.ny ? j0 + k : a.ny - 1]);
        kept[k] = lost[k] = V::set(0.0);
      }
      const double* w_i = a.w + o;
      for (int i = 0; i < a.n; ++i, w_i += a.stride) {
        const T w = V::load(w_i);
        const T q = V::sub(V::set(1.0), w);
        for (int k = 0; k < kR; ++k) {
          const T t = V::div(w, V::add(q, V::mul(w, r[k])));
          kept[k] = V::add(kept[k], V::mul(q, t));
          lost[k] = V::add(lost[k], V::mul(w, t));
        }
      }
      for (int k = 0; k < kR && j0 + k < a.ny; ++k) {
        double kept_lane[W], lost_lane[W];
        V::store(kept_lane, kept[k]);
        V::store(lost_lane, lost[k]);
        for (int b = 0; b < W && o + b < a.used; ++b) {
          const double lost_r = lost_lane[b] * a.r[j0 + k];
          a.p[(std::size_t)(o + b) * a.ny + j0 + k] =
              kept_lane[b] <= lost_r ? kept_lane[b] : 1.0 - lost_r;
        }
      }
    }
  }
}

}  // namespace
}  // namespace goe::ensemble
