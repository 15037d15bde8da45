/*
 * Picks the instruction set for the lane kernels at run time and sends each sweep or decay sum to
 * that set's kernel. On x86-64 the processor's features come from __builtin_cpu_supports;
 * elsewhere only the scalar kernels exist. A request for best is resolved once per process, and
 * any path is then narrowed until its vector fits within one array's row stride.
 */
#include "ql_lanes.h"

#include <initializer_list>

namespace goe::ensemble {

bool path_runs_on(LanePath path, const CpuFeatures& cpu) {
  switch (path) {
    case LanePath::avx512: return cpu.avx512f;
    // AVX2 needs both flags because the AVX2 kernels use FMA instructions.
    case LanePath::avx2: return cpu.avx2 && cpu.fma;
    default: return true;  // SSE2 is baseline x86-64
  }
}

LanePath widest_path_on(const CpuFeatures& cpu) {
  // Tried widest first, so the first path that runs is the widest one.
  for (LanePath path : {LanePath::avx512, LanePath::avx2})
    if (path_runs_on(path, cpu)) return path;
  return LanePath::sse2;
}

namespace {

#if defined(__x86_64__)
CpuFeatures this_cpu() {
  CpuFeatures cpu;
  cpu.avx512f = __builtin_cpu_supports("avx512f");
  cpu.avx2 = __builtin_cpu_supports("avx2");
  cpu.fma = __builtin_cpu_supports("fma");
  return cpu;
}
#endif

LanePath widest_path() {
#if defined(__x86_64__)
  return widest_path_on(this_cpu());
#else
  return LanePath::scalar;
#endif
}

}  // namespace

bool lane_path_available(LanePath path) {
  if (path == LanePath::best || path == LanePath::scalar) return true;
#if defined(__x86_64__)
  // Off x86-64, every vector path reports false.
  return path_runs_on(path, this_cpu());
#else
  return false;
#endif
}

namespace {

// Doubles per vector of the path.
int width(LanePath path) {
  switch (path) {
    case LanePath::avx512: return 8;
    case LanePath::avx2: return 4;
    case LanePath::sse2: return 2;
    default: return 1;
  }
}

// The next narrower path.
LanePath narrower(LanePath path) {
  switch (path) {
    case LanePath::avx512: return LanePath::avx2;
    case LanePath::avx2: return LanePath::sse2;
    default: return LanePath::scalar;
  }
}

// The path that runs: best resolved, and no vector wider than a row of one array
// (small strides, at large orders).
LanePath resolve(LanePath path, int lanes) {
  // A function-local static, so the processor is queried on the first call only.
  static const LanePath widest = widest_path();
  if (path == LanePath::best) path = widest;
  while (width(path) > lanes) path = narrower(path);
  return path;
}

}  // namespace

void sweep_lanes(const SweepArgs& args, LanePath path) {
  // Off x86-64, every path reaches the default and runs the scalar kernel.
  switch (resolve(path, args.lanes)) {
#if defined(__x86_64__)
    case LanePath::avx512: return sweep_lanes_avx512(args);
    case LanePath::avx2: return sweep_lanes_avx2(args);
    case LanePath::sse2: return sweep_lanes_sse2(args);
#endif
    default: return sweep_lanes_scalar(args);
  }
}

void decay_lanes(const DecayArgs& args, LanePath path) {
  switch (resolve(path, args.lanes)) {
#if defined(__x86_64__)
    case LanePath::avx512: return decay_lanes_avx512(args);
    case LanePath::avx2: return decay_lanes_avx2(args);
    case LanePath::sse2: return decay_lanes_sse2(args);
#endif
    default: return decay_lanes_scalar(args);
  }
}

}  // namespace goe::ensemble
