// The row sweep of ql_lanes.h in SSE2 vectors (2 lanes): baseline x86-64.
#include <emmintrin.h>

#include <cmath>

namespace goe::ensemble {
namespace {

struct V {
  using T = __m128d;
  using M = __m128d;  // all ones where true
  static constexpr int kWidth = 2;
  static T load(const double* x) { return _mm_loadu_pd(x); }
  static void store(double* x, T v) { _mm_storeu_pd(x, v); }
  static T set(double x) { return _mm_set1_pd(x); }
  static T add(T a, T b) { return _mm_add_pd(a, b); }
  static T sub(T a, T b) { return _mm_sub_pd(a, b); }
  static T mul(T a, T b) { return _mm_mul_pd(a, b); }
  static T div(T a, T b) { return _mm_div_pd(a, b); }
  // SSE2 has no fused multiply-add: std::fma lane by lane, correctly rounded as the
  // FMA instructions of the wider paths (slower, on a path that serves processors
  // without AVX2 and FMA, and groups of two lanes at the largest orders).
  static T fma(T a, T b, T c) {
    double x[2], y[2], z[2];
    store(x, a);
    store(y, b);
    store(z, c);
    return _mm_setr_pd(std::fma(x[0], y[0], z[0]), std::fma(x[1], y[1], z[1]));
  }
  static T fms(T a, T b, T c) { return fma(a, b, _mm_xor_pd(c, _mm_set1_pd(-0.0))); }
  static T sqrt(T a) { return _mm_sqrt_pd(a); }
  static T abs(T a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  static M le(T a, T b) { return _mm_cmple_pd(a, b); }
  static M lt(T a, T b) { return _mm_cmplt_pd(a, b); }
  static M eq(T a, T b) { return _mm_cmpeq_pd(a, b); }
  static M both(M a, M b) { return _mm_and_pd(a, b); }
  static M but_not(M a, M b) { return _mm_andnot_pd(b, a); }
  static T select(M m, T a, T b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
  static bool none(M m) { return _mm_movemask_pd(m) == 0; }
  static void store_where(double* x, M m, T v) { store(x, select(m, v, load(x))); }
};

}  // namespace
}  // namespace goe::ensemble

#include "decay_lanes_kernel.h"
#include "ql_lanes_kernel.h"

namespace goe::ensemble {
void sweep_lanes_sse2(const SweepArgs& args) { sweep_group<V>(args); }
void decay_lanes_sse2(const DecayArgs& args) { decay_vectors<V>(args); }
}  // namespace goe::ensemble
