// The instruction sets of the fast engine's kernels, stated once for all its sources.
//
// The production library builds every kernel marked FAST_CLONES three times (GCC
// target_clones: AVX-512, AVX2 and baseline x86-64, i.e. SSE2), and the processor's
// features pick one copy when the program is loaded. fast_solver.cpp and
// fast_ql_lanes.cpp add hand-written AVX-512 kernels (FAST_HAVE_AVX512), taken when
// fast_cpu_has_avx512() and a call asks for Kernels::best (fast_solver.h). Each copy
// does the same IEEE operations in the same order (no FMA: -ffp-contract=off), so every
// path gives the same bits.
//
// A test build fixes one path instead: FAST_FIXED_TARGET set to one of the
// FAST_TARGET_* values below (goe_model/CMakeLists.txt builds the libraries
// goe_model_<path> so). On a processor with AVX-512 the loader never picks the AVX2 or
// baseline copy; with the path fixed at compile time the tests run them all, and the
// production objects stay exactly as they are.
//
// Other compilers (clang: a whole build of goe_model, and the fuzz targets) and other
// processors build the baseline code alone, which gives the same bits as well.
#pragma once

#define FAST_TARGET_GENERIC 1  // baseline x86-64: target_clones' "default"
#define FAST_TARGET_AVX2 2
#define FAST_TARGET_AVX512 3  // the avx512f clones and the hand-written kernels

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#if !defined(FAST_FIXED_TARGET)
#define FAST_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define FAST_HAVE_AVX512 1
#elif FAST_FIXED_TARGET == FAST_TARGET_AVX512
#define FAST_CLONES __attribute__((target("avx512f")))
#define FAST_HAVE_AVX512 1
#elif FAST_FIXED_TARGET == FAST_TARGET_AVX2
#define FAST_CLONES __attribute__((target("avx2")))
#define FAST_HAVE_AVX512 0
#elif FAST_FIXED_TARGET == FAST_TARGET_GENERIC
// Not inlined, as no clone is: compiled on its own, like the "default" copy.
#define FAST_CLONES __attribute__((noinline))
#define FAST_HAVE_AVX512 0
#else
#error "FAST_FIXED_TARGET must be FAST_TARGET_AVX512, FAST_TARGET_AVX2 or FAST_TARGET_GENERIC"
#endif
#else
#define FAST_CLONES
#define FAST_HAVE_AVX512 0
#endif

#if FAST_HAVE_AVX512
namespace goe {
// The processor runs AVX-512 Foundation, which every hand-written kernel needs.
inline bool fast_cpu_has_avx512() { return __builtin_cpu_supports("avx512f"); }
}  // namespace goe
#endif
