#include "ql_group.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace goe::ensemble {

namespace {

constexpr int kMaxSweeps = 60;           // per eigenvalue
constexpr std::size_t kLineDoubles = 8;  // a cache line of 64 bytes

// sign(b) |a|, as the shift formula takes it.
inline double with_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

int QlGroup::stride(int lanes) {
  int s = 1;
  while (s < lanes) s *= 2;
  return s;
}

std::size_t QlGroup::bytes(int n, int lanes) {
  return sizeof(double) * 3 * ((std::size_t)n + 2) * (std::size_t)stride(lanes);
}

QlGroup::QlGroup(int n, int lanes)
    : n_(n),
      lanes_(lanes),
      L_(stride(lanes)),
      rows_(((std::size_t)n + 2) * 3 * L_ + kLineDoubles - 1, 0.0),
      start_(0) {
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(rows_.data()) % (kLineDoubles * sizeof(double));
  if (offset != 0) start_ = kLineDoubles - offset / sizeof(double);
}

int QlGroup::split_point(int l, int a) {
  int m = l;
  for (; m < n_ - 1; ++m)
    if (negligible(m, a)) break;
  return m;
}

bool QlGroup::next_sweep(int a) {
  for (;;) {
    const int l = top_[a];
    if (l >= n_) {  // all eigenvalues found: idle (lo > hi)
      lo_[a] = 1.0;
      hi_[a] = 0.0;
      sweeping_[a] = false;
      return true;
    }
    if (first_[a] == l) {  // eigenvalue l has converged
      top_[a] = l + 1;
      sweeps_[a] = 0;
      if (l + 1 < n_) first_[a] = after_[a] >= 0 ? after_[a] : split_point(l + 1, a);
      after_[a] = -1;
      continue;
    }
    if (++sweeps_[a] > kMaxSweeps) return false;
    const int m = first_[a];
    // The shift: the eigenvalue of the 2 x 2 block at l nearer d[l], entering as
    // g = d[m] - d[l] + e[l]/(t + sign(t) sqrt(t^2 + 1)), t = (d[l+1] - d[l])/(2 e[l]);
    // above 1e150, sqrt(t^2 + 1) = |t| in double and t^2 would overflow.
    const double t = (d(l + 1, a) - d(l, a)) / (2.0 * e(l, a));
    const double root = std::fabs(t) < 1e150 ? std::sqrt(t * t + 1.0) : std::fabs(t);
    g_[a] = d(m, a) - d(l, a) + e(l, a) / (t + with_sign(root, t));
    s_[a] = c_[a] = 1.0;
    p_[a] = 0.0;
    lo_[a] = l;
    hi_[a] = m - 1;
    hit_[a] = m;
    stop_[a] = -1.0;
    sweeping_[a] = true;
    return true;
  }
}

// After lane a's sweep on l..m: its closing update, and the first negligible element
// from l on, from the tests made during the sweep (rows the sweep did not change keep
// their earlier verdicts).
void QlGroup::end_sweep(int a) {
  sweeping_[a] = false;
  const int l = (int)lo_[a], m = (int)hi_[a] + 1;
  if (stop_[a] >= 0.0) {
    // Stopped at row i with e[i+1] = 0: rows l..i-1 are unchanged (not negligible);
    // row i's test involves the changed d[i+1].
    const int i = (int)stop_[a];
    e(m, a) = 0.0;
    if (negligible(i, a)) {
      first_[a] = i;
      after_[a] = i + 1;
    } else {
      first_[a] = i + 1;
      after_[a] = -1;
    }
    return;
  }
  d(l, a) -= p_[a];
  e(l, a) = g_[a];
  e(m, a) = 0.0;
  const int above = (int)hit_[a];  // the first negligible in l + 1..m
  if (negligible(l, a)) {
    first_[a] = l;
    after_[a] = above;
  } else {
    first_[a] = above;
    after_[a] = -1;
  }
}

bool QlGroup::solve(int count, LanePath path) {
  const int n = n_;
  for (int a = 0; a < L_; ++a) {  // every lane idle to begin with
    lo_[a] = 1.0;
    hi_[a] = 0.0;
    s_[a] = c_[a] = 1.0;
    p_[a] = g_[a] = hit_[a] = 0.0;
    stop_[a] = -1.0;
    sweeping_[a] = false;
  }
  for (int a = 0; a < count; ++a) {
    for (int i = 0; i < n; ++i) z(i, a) = i == 0 ? 1.0 : 0.0;
    e(n - 1, a) = 0.0;
    top_[a] = 0;
    sweeps_[a] = 0;
    first_[a] = split_point(0, a);
    after_[a] = -1;
  }
  for (;;) {
    int imax = -1, imin = n;
    for (int a = 0; a < count; ++a) {
      if (!next_sweep(a)) return false;
      if (!sweeping_[a]) continue;
      imax = std::max(imax, (int)hi_[a]);
      imin = std::min(imin, (int)lo_[a]);
    }
    if (imax < 0) return true;  // every lane has all its eigenvalues
    SweepArgs args;
    args.rows = rows_.data() + start_;
    args.lanes = L_;
    args.used = count;
    args.imax = imax;
    args.imin = imin;
    args.lo = lo_;
    args.hi = hi_;
    args.s = s_;
    args.c = c_;
    args.p = p_;
    args.g = g_;
    args.hit = hit_;
    args.stop = stop_;
    sweep_lanes(args, path);
    for (int a = 0; a < count; ++a)
      if (sweeping_[a]) end_sweep(a);
  }
}

}  // namespace goe::ensemble
