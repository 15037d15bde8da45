// The implicit QL of the ensemble engine for a group of up to kGroupLanes symmetric
// tridiagonal matrices of one order n, one per SIMD lane (ql_lanes.h), carrying only
// the first row of each eigenvector matrix.
//
// Each lane follows exactly its own sequence of sweeps, that of the textbook algorithm
// (tqli): find the first m >= l with e[m] negligible, |e[m]| <= eps/2 (|d[m]| +
// |d[m+1]|); m = l: eigenvalue l has converged; else one sweep on l..m with the
// Wilkinson-type shift of the 2 x 2 block at l. The split search is folded into the
// sweep (ql_lanes_kernel.h), and the lanes' sweeps run in step, each lane rotating only
// inside its block. A lane's results therefore depend on its own matrix alone: the same
// bits whatever its partners, the group size or the instruction set.
#pragma once
#include <cmath>
#include <cstddef>
#include <vector>

#include "ql_lanes.h"

namespace goe::ensemble {

class QlGroup {
 public:
  // Work space for `lanes` (1..kGroupLanes) matrices of order n >= 1: 24 (n + 2)
  // stride(lanes) bytes (and under a cache line more, for its alignment), stride the
  // smallest power of two >= lanes.
  QlGroup(int n, int lanes);
  static int stride(int lanes);
  static std::size_t bytes(int n, int lanes);

  int order() const { return n_; }
  int lanes() const { return lanes_; }

  // Element i of lane a: diagonal, off-diagonal (e(i) = T(i, i+1)) and, after solve,
  // the eigenvalue and the first component of its eigenvector.
  double& d(int i, int a) { return rows_[start_ + row(i) + a]; }
  double& e(int i, int a) { return rows_[start_ + row(i) + L_ + a]; }
  double& z(int i, int a) { return rows_[start_ + row(i) + 2 * L_ + a]; }

  // Solves lanes 0..count-1 (count <= lanes()) on `path`: on exit d(i, a) the
  // eigenvalues (unsorted), z(i, a) the first components (sum of squares 1 within
  // rounding); e destroyed. False when an eigenvalue of some lane takes more than 60
  // sweeps (never seen; the group then holds no result).
  bool solve(int count, LanePath path = LanePath::best);

 private:
  std::size_t row(int i) const { return (std::size_t)i * 3 * L_; }
  bool negligible(int k, int a) {
    return std::fabs(e(k, a)) <= 0x1p-53 * (std::fabs(d(k, a)) + std::fabs(d(k + 1, a)));
  }
  int split_point(int l, int a);
  bool next_sweep(int a);  // sets up lane a's next sweep; false past the sweep limit
  void end_sweep(int a);

  int n_, lanes_, L_;
  // The rows, from a cache-line boundary (rows_[start_]) on: a vector of a row then
  // never straddles two lines (8 doubles of AVX-512 are one line; split loads, and
  // stores that a later load cannot take over, cost a realisation 1-10 % at
  // nn = 1000 in alternating runs on a shared machine).
  std::vector<double> rows_;
  std::size_t start_;
  // Per lane: the first unconverged eigenvalue; the first negligible k >= top (the
  // block's end); the first negligible k > first when known from the last sweep, else
  // -1; sweeps spent on eigenvalue top; whether a sweep is set up.
  int top_[kGroupLanes], first_[kGroupLanes], after_[kGroupLanes], sweeps_[kGroupLanes];
  bool sweeping_[kGroupLanes];
  // The sweep's per-lane arrays (SweepArgs).
  alignas(64) double lo_[kGroupLanes], hi_[kGroupLanes], s_[kGroupLanes], c_[kGroupLanes],
      p_[kGroupLanes], g_[kGroupLanes], hit_[kGroupLanes], stop_[kGroupLanes];
};

}  // namespace goe::ensemble
