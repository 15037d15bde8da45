// The row sweep of ql_lanes.h one lane at a time: any processor, and the reference the
// vector paths are tested against.
#include <cmath>

namespace goe::ensemble {
namespace {

struct V {
  using T = double;
  using M = bool;
  static constexpr int kWidth = 1;
  static T load(const double* x) { return *x; }
  static void store(double* x, T v) { *x = v; }
  static T set(double x) { return x; }
  static T add(T a, T b) { return a + b; }
  static T sub(T a, T b) { return a - b; }
  static T mul(T a, T b) { return a * b; }
  static T div(T a, T b) { return a / b; }
  // std::fma: the library's, correctly rounded (the FMA instruction where the
  // processor has one, else software), as the vector paths' fused instructions.
  static T fma(T a, T b, T c) { return std::fma(a, b, c); }
  static T fms(T a, T b, T c) { return std::fma(a, b, -c); }
  static T sqrt(T a) { return std::sqrt(a); }
  static T abs(T a) { return std::fabs(a); }
  static M le(T a, T b) { return a <= b; }
  static M lt(T a, T b) { return a < b; }
  static M eq(T a, T b) { return a == b; }
  static M both(M a, M b) { return a && b; }
  static M but_not(M a, M b) { return a && !b; }
  static T select(M m, T a, T b) { return m ? a : b; }
  static bool none(M m) { return !m; }
  static void store_where(double* x, M m, T v) {
    if (m) *x = v;
  }
};

}  // namespace
}  // namespace goe::ensemble

#include "decay_lanes_kernel.h"
#include "ql_lanes_kernel.h"

namespace goe::ensemble {
void sweep_lanes_scalar(const SweepArgs& args) { sweep_group<V>(args); }
void decay_lanes_scalar(const DecayArgs& args) { decay_vectors<V>(args); }
}  // namespace goe::ensemble
