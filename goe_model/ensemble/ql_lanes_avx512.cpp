// The row sweep of ql_lanes.h in AVX-512 vectors (8 lanes); compiled with -mavx512f.
#include <immintrin.h>

namespace goe::ensemble {
namespace {

struct V {
  using T = __m512d;
  using M = __mmask8;
  static constexpr int kWidth = 8;
  static T load(const double* x) { return _mm512_loadu_pd(x); }
  static void store(double* x, T v) { _mm512_storeu_pd(x, v); }
  static T set(double x) { return _mm512_set1_pd(x); }
  static T add(T a, T b) { return _mm512_add_pd(a, b); }
  static T sub(T a, T b) { return _mm512_sub_pd(a, b); }
  static T mul(T a, T b) { return _mm512_mul_pd(a, b); }
  static T div(T a, T b) { return _mm512_div_pd(a, b); }
  static T fma(T a, T b, T c) { return _mm512_fmadd_pd(a, b, c); }
  static T fms(T a, T b, T c) { return _mm512_fmsub_pd(a, b, c); }
  // Zero-masked with no lane masked: _mm512_sqrt_pd's undefined pass-through operand
  // makes GCC 12 warn.
  static T sqrt(T a) { return _mm512_maskz_sqrt_pd((__mmask8)0xff, a); }
  static T abs(T a) {  // the sign bit cleared (GCC 12's _mm512_abs_pd warns)
    return _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(0x7fffffffffffffff)));
  }
  static M le(T a, T b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static M lt(T a, T b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static M eq(T a, T b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static M both(M a, M b) { return (M)(a & b); }
  static M but_not(M a, M b) { return (M)(a & ~b); }
  static T select(M m, T a, T b) { return _mm512_mask_blend_pd(m, b, a); }
  static bool none(M m) { return m == 0; }
  static void store_where(double* x, M m, T v) { _mm512_mask_storeu_pd(x, m, v); }
};

}  // namespace
}  // namespace goe::ensemble

#include "decay_lanes_kernel.h"
#include "ql_lanes_kernel.h"

namespace goe::ensemble {
void sweep_lanes_avx512(const SweepArgs& args) { sweep_group<V>(args); }
void decay_lanes_avx512(const DecayArgs& args) { decay_vectors<V>(args); }
}  // namespace goe::ensemble
