// The row sweep of ql_lanes.h in AVX2 vectors (4 lanes); compiled with -mavx2 -mfma
// (run only where the processor has both).
#include <immintrin.h>

namespace goe::ensemble {
namespace {

// These are the vector operations that the shared kernels sweep_group and decay_vectors are built
// on, each mapped to one AVX2 intrinsic on 4 doubles. A mask is a full vector with all bits set in
// its true lanes.
struct V {
  using T = __m256d;
  using M = __m256d;  // all ones where true
  static constexpr int kWidth = 4;
  static T load(const double* x) { return _mm256_loadu_pd(x); }
  static void store(double* x, T v) { _mm256_storeu_pd(x, v); }
  static T set(double x) { return _mm256_set1_pd(x); }
  static T add(T a, T b) { return _mm256_add_pd(a, b); }
  static T sub(T a, T b) { return _mm256_sub_pd(a, b); }
  static T mul(T a, T b) { return _mm256_mul_pd(a, b); }
  static T div(T a, T b) { return _mm256_div_pd(a, b); }
  static T fma(T a, T b, T c) { return _mm256_fmadd_pd(a, b, c); }
  static T fms(T a, T b, T c) { return _mm256_fmsub_pd(a, b, c); }
  static T sqrt(T a) { return _mm256_sqrt_pd(a); }
  // Clearing only the sign bit turns -0.0 into 0.0 and leaves every other bit as it is.
  static T abs(T a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // Ordered compares are false when either operand is NaN.
  static M le(T a, T b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static M lt(T a, T b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M eq(T a, T b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M both(M a, M b) { return _mm256_and_pd(a, b); }
  // andnot complements its first operand, so the operands are swapped to give a and not b.
  static M but_not(M a, M b) { return _mm256_andnot_pd(b, a); }
  // blendv takes its second operand where the mask's sign bit is set, so true lanes get a.
  static T select(M m, T a, T b) { return _mm256_blendv_pd(b, a, m); }
  static bool none(M m) { return _mm256_movemask_pd(m) == 0; }
  // Lanes whose mask sign bit is clear are neither written nor faulted on.
  static void store_where(double* x, M m, T v) {
    _mm256_maskstore_pd(x, _mm256_castpd_si256(m), v);
  }
};

}  // namespace
}  // namespace goe::ensemble

#include "decay_lanes_kernel.h"
#include "ql_lanes_kernel.h"

namespace goe::ensemble {
void sweep_lanes_avx2(const SweepArgs& args) { sweep_group<V>(args); }
void decay_lanes_avx2(const DecayArgs& args) { decay_vectors<V>(args); }
}  // namespace goe::ensemble
