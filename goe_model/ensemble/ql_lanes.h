// The row sweep of the ensemble engine's QL in SIMD lanes: one realisation per double
// lane, up to kGroupLanes realisations swept in step.
//
// Storage of a group (QlRows): row i holds d[i], e[i] and z[i] of every lane, each as
// `lanes` consecutive doubles (d at row i * 3 lanes, e after it, z after that), so the
// rotation at row i of all lanes reads and writes whole vectors. Two padding rows of
// zeros follow row n - 1. A path whose vector is wider than `lanes` gives way to the next
// narrower one.
//
// Each lane rotates only while the common row index i lies in its own block (lo <= i
// <= hi); the others keep their values and their rotation state bit for bit (blends,
// never partial arithmetic). Every lane does exactly the IEEE double operations of the
// scalar path in the same order, so every instruction set gives the same bits: AVX-512
// (8 lanes a vector), AVX2 with FMA (4), SSE2 (2) and plain scalar code (1). The fused
// multiply-adds are written out (FMA instructions, std::fma where the set has none);
// the compiler fuses nothing else (-ffp-contract=off) and reassociates nothing. The
// unit of each set is compiled with its own -m flag and holds nothing but its kernel
// (no inline function of another header), so that no copy compiled for a wider set can
// stand in for the baseline one.
#pragma once
#include <cstddef>

namespace goe::ensemble {

constexpr int kGroupLanes = 32;  // realisations per group at most (4 AVX-512 vectors)

// One lockstep sweep of a group over the rows imax down to imin.
struct SweepArgs {
  double* rows = nullptr;  // the group's rows (see above)
  int lanes = 0;           // the row stride of one array: a power of two <= kGroupLanes
  int used = 0;            // lanes 0..used-1 are swept (the vectors that cover them)
  int imax = 0, imin = 0;  // rows of the sweep, from imax down to imin
  // Per lane (arrays of `lanes` doubles): the rows it rotates, lo..hi (an idle lane has
  // lo > hi); its rotation state s, c, p, g (in and out); on exit, hit: the lowest
  // k in lo + 1..hi at which e[k] became negligible in this sweep (unchanged if none);
  // stop: the row i where the rotation vanished (r = 0) and the lane's sweep ended
  // early, else unchanged (in: a negative number).
  double *lo = nullptr, *hi = nullptr;
  double *s = nullptr, *c = nullptr, *p = nullptr, *g = nullptr;
  double *hit = nullptr, *stop = nullptr;
};

// The decay-out probabilities of a group's lanes 0..used-1 from their weights (the
// sums of decay_probability in ensemble.h, each lane in its own order, so the same bits
// on every path): p[a ny + j] = P of lane a at ratio r[j], j = 0..ny-1.
struct DecayArgs {
  const double* w = nullptr;  // weight i of lane a at w[i stride + a]
  std::size_t stride = 0;     // the group's row (3 lanes doubles)
  int lanes = 0;              // the group's lanes: a power of two >= used
  int n = 0, used = 0, ny = 0;
  const double* r = nullptr;
  double* p = nullptr;
};

// The instruction set of a sweep. best: the widest the processor runs.
enum class LanePath { best, avx512, avx2, sse2, scalar };

// Whether this build and processor can run the path (scalar and best always can).
bool lane_path_available(LanePath path);

// The processor features the vector paths need (x86-64): AVX-512 needs avx512f (whose
// 512-bit FMA is part of it), AVX2 needs avx2 and fma (separate flags: a processor may
// have one without the other), SSE2 nothing beyond x86-64.
struct CpuFeatures {
  bool avx512f = false, avx2 = false, fma = false;
};
bool path_runs_on(LanePath path, const CpuFeatures& cpu);  // scalar, sse2, best: true
LanePath widest_path_on(const CpuFeatures& cpu);           // never best; sse2 at least

// The sweep on `path` (best resolved once per process).
void sweep_lanes(const SweepArgs& args, LanePath path = LanePath::best);

// The decay-out sums on `path` (best resolved once per process).
void decay_lanes(const DecayArgs& args, LanePath path = LanePath::best);

// The kernels of the single instruction sets (ql_lanes_<set>.cpp).
void sweep_lanes_scalar(const SweepArgs& args);
void decay_lanes_scalar(const DecayArgs& args);
#if defined(__x86_64__)
void sweep_lanes_sse2(const SweepArgs& args);
void sweep_lanes_avx2(const SweepArgs& args);
void sweep_lanes_avx512(const SweepArgs& args);
void decay_lanes_sse2(const DecayArgs& args);
void decay_lanes_avx2(const DecayArgs& args);
void decay_lanes_avx512(const DecayArgs& args);
#endif

}  // namespace goe::ensemble
