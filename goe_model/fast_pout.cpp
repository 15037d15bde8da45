#include "fast_pout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "eigen_solver.h"
#include "fast_draw.h"
#include "fast_ql_lanes.h"
#include "fast_solver.h"
#include "fast_target.h"
#include "mesh.h"

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace goe {

namespace {

// Per realisation of the current group: 0, or the eigenvalue its QL iteration is held
// at, where the straightforward solver pauses for the operator.
int held_of[NTRY];

int thread_count() {
#if defined(_OPENMP)
  return omp_get_max_threads();
#else
  return 1;
#endif
}

int thread_index() {
#if defined(_OPENMP)
  return omp_get_thread_num();
#else
  return 0;
#endif
}

// Per-thread working blocks (about 4 MB each), made by their thread at its first
// realisation and kept for the run.
std::vector<std::unique_ptr<FastWork>> works;

FastWork& work_of(int t) {
  if (!works[t]) works[t].reset(new FastWork(NMAX));
  return *works[t];
}

// Per realisation of the current outer point: the tridiagonal matrix (d, e) and row 1
// of Q from the reduction, then the eigenvalues and row 1 of the eigenvectors.
constexpr int kVec = NMAX + 32;  // room for the padded kernels
float d_of[NTRY * kVec], e_of[NTRY * kVec], z_of[NTRY * kVec];

// Realisation k (from 0) drawn from generator state `state` and reduced.
void draw_and_reduce(int k, int nn, float v, uint32_t state, FastWork& work) {
  const int ld = fast_ld(nn);
  float* w = work.w();
  fast_setmat(nn, w, ld, v, 1.0f, contr, &state, work.scratch());
  float* z = z_of + (size_t)k * kVec;
  fast_tred2(nn, w, ld, d_of + (size_t)k * kVec, e_of + (size_t)k * kVec, work.vec(2),
             work.scratch());
  for (int i = 0; i < nn; ++i) z[i] = w[i];  // row 1 of Q: column 0 of w
}

// An exception must not leave an OpenMP region (the runtime would end the process
// with abort()): the threads of a region catch what they throw, the first exception is
// kept, the others skip their remaining work, and it is thrown again once the region
// is over, where the program's own handlers report it.
class RegionErrors {
 public:
  void capture() noexcept {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!first_) first_ = std::current_exception();
    failed_.store(true, std::memory_order_relaxed);
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr first_;
  std::atomic<bool> failed_{false};
};

}  // namespace

namespace {

// The outer scan as the driver runs it, so that realisations of several outer points
// can be computed together (fewer lanes idle at the end of a point, no thread waiting
// for the other at every point). Each planned coupling is checked against the one the
// driver passes; a mismatch falls back to one point at a time.
struct OuterPlan {
  bool on = false;
  float x0 = 0, step = 0;
  int n_x = 0;
  int next = 0;  // index of the next outer point the driver asks for
} plan;

// The group of outer points whose realisations are done: points first..first+count-1,
// realisation k of point first+o at row o*nstep + k of `work`.
struct Group {
  int first = -1, count = 0;
  RealisationGroup work;
} group;

// V = sqrt(G D/(2 pi)), G = 10^x, as the driver computes it.
float coupling_of(float x) { return outer_point(x).v; }

float* d_row(int r) { return d_of + (size_t)r * kVec; }
float* e_row(int r) { return e_of + (size_t)r * kVec; }
float* z_row(int r) { return z_of + (size_t)r * kVec; }

void make_works() {
  if ((int)works.size() < thread_count()) works.resize(thread_count());
}

}  // namespace

GroupRunner group_runner = nullptr;

void compute_realisations(const RealisationGroup& g, int lo, int hi) {
  if (hi <= lo) return;
  static int rows[NTRY];
  for (int r = lo; r < hi; ++r) rows[r - lo] = r;
  reduce_realisations(g, lo, hi);
  iterate_realisations(g.nn, rows, hi - lo);
}

// The threads take the realisations in small chunks as they come free (a thread slowed
// by other work on the machine takes fewer) and draw and reduce them one by one.
void reduce_realisations(const RealisationGroup& g, int lo, int hi) {
  if (hi <= lo) return;
  make_works();
  RegionErrors errors;  // a thread's working block may fail to be allocated
#pragma omp parallel for schedule(dynamic, 1)
  for (int r = lo; r < hi; ++r) {
    if (errors.failed()) continue;
    try {
      draw_and_reduce(r, g.nn, g.v[r / g.nstep], jump_state(g.start, (uint64_t)r * g.draws),
                      work_of(thread_index()));
    } catch (...) {
      errors.capture();
    }
  }
  errors.rethrow();
}

// The threads take realisations from a common list, many at once, one per vector lane.
void iterate_realisations(int nn, const int* rows, int count) {
  if (count <= 0) return;
  static float* d[NTRY];
  static float* e[NTRY];
  static float* z[NTRY];
  static int holds[NTRY];
  for (int k = 0; k < count; ++k) {
    d[k] = d_row(rows[k]);
    e[k] = e_row(rows[k]);
    z[k] = z_row(rows[k]);
  }
  std::atomic<int> next(0);
  RegionErrors errors;  // each thread allocates its lane state
#pragma omp parallel
  {
    try {
      tqli_row1_shared(nn, count, d, e, z, holds, &next);
    } catch (...) {
      errors.capture();
    }
  }
  errors.rethrow();
  for (int k = 0; k < count; ++k) held_of[rows[k]] = holds[k];
}

const float* sd_row_of(int r) { return z_row(r); }
int hold_of(int r) { return held_of[r]; }

void adopt_realisation(const RealisationGroup& g, int r, const float* sd_row, int held) {
  held_of[r] = held;
  if (held == 0) {
    std::copy(sd_row, sd_row + g.nn, z_row(r));
    return;
  }
  make_works();
  draw_and_reduce(r, g.nn, g.v[r / g.nstep], jump_state(g.start, (uint64_t)r * g.draws),
                  work_of(0));
  held_of[r] = fast_tqli_row1(d_row(r), e_row(r), g.nn, z_row(r));
}

namespace {

void compute_group(const RealisationGroup& g) {
  if (group_runner)
    group_runner(g);
  else
    compute_realisations(g, 0, g.total);
}

}  // namespace

void plan_outer_scan(float x0, float step, int n_x) {
  plan.on = true;
  plan.x0 = x0;
  plan.step = step;
  plan.n_x = n_x;
  plan.next = 0;
  group.first = -1;
}

bool weights_fast(int nn, int nstep, float v, int skip_diag, WeightDump* dump) {
  const uint32_t start = seed_state(dseed);
  const uint64_t draws = 2u * (uint64_t)setmat_pairs(nn);  // per realisation
  const int ix = plan.on ? plan.next++ : -1;
  if (skip_diag != 0) {
    // No matrix is needed: wsd stays as it is, the stream jumps over the draws.
    for (int k = 1; k <= nstep; ++k) {
      for (int i = 1; i <= nn; ++i) wstore[at(k, i)] = wsd[i - 1];
      if (!dump->write(wsd, nn)) {
        dseed = (double)jump_state(start, (uint64_t)k * draws);
        return false;
      }
    }
    dseed = (double)jump_state(start, (uint64_t)nstep * draws);
    return true;
  }

  // Is this point's work done already, drawn from the present state?
  const int o = ix - group.first;
  RealisationGroup& work = group.work;
  const bool have = ix >= 0 && group.first >= 0 && o >= 0 && o < group.count &&
                    work.nn == nn && work.nstep == nstep && work.v[o] == v &&
                    jump_state(work.start, (uint64_t)o * nstep * draws) == start;
  int row0 = o * nstep;  // first row of this point's realisations
  if (!have) {
    // A new group from this point on: as many planned points as the store holds.
    int count = 1;
    if (ix >= 0) {
      float x = plan.x0;
      for (int j = 0; j < ix; ++j) x = x + plan.step;
      if (coupling_of(x) == v) {
        const int room = NTRY / nstep;
        count = plan.n_x - ix < room ? plan.n_x - ix : room;
        if (count < 1) count = 1;
        for (int j = 0; j < count; ++j) {
          work.v[j] = coupling_of(x);
          x = x + plan.step;
        }
      }
    }
    work.v[0] = v;
    group.first = ix >= 0 ? ix : 0;
    group.count = ix >= 0 ? count : 0;  // unplanned work is not kept
    work.nn = nn;
    work.nstep = nstep;
    work.total = count * nstep;
    work.start = start;
    work.draws = draws;
    compute_group(work);
    row0 = 0;
  }

  for (int k = 1; k <= nstep; ++k) {
    const int row = row0 + k - 1;
    // The pauses come in the order the sequential program meets them: before the
    // record of their realisation, after every earlier record. A held realisation
    // asks the operator now and, resumed, finishes here (asking again at any later
    // eigenvalue that reaches the limit; one that never converges keeps this thread
    // busy, as it keeps the straightforward program).
    if (held_of[row] != 0) {
      if (!tqli_pause_handler()) {
        std::fflush(nullptr);
        std::exit(1);
      }
      fast_tqli_row1_resume(d_row(row), e_row(row), nn, z_row(row), held_of[row]);
      held_of[row] = 0;
    }
    // The SD weight of eigenstate i: the square of its SD component.
    const float* z = z_row(row);
    for (int i = 1; i <= nn; ++i) {
      wsd[i - 1] = z[i - 1] * z[i - 1];
      wstore[at(k, i)] = wsd[i - 1];
    }
    if (!dump->write(wsd, nn)) {
      dseed = (double)jump_state(start, (uint64_t)k * draws);
      return false;
    }
  }
  dseed = (double)jump_state(start, (uint64_t)nstep * draws);
  return true;
}

namespace {

// p(k) = sum over i of w(k,i) (q/(q + w R)) for every realisation k at once; each
// realisation's sum runs over i in order, quotient and sum rounded once from double.
FAST_CLONES
void decay_sums(int nn, int nstep, const float* __restrict ws, float r, float* __restrict p) {
  for (int k = 0; k < nstep; ++k) p[k] = 0.0f;
  const double rd = (double)r;
  for (int i = 0; i < nn; ++i) {
    const float* __restrict col = ws + (size_t)i * NMAX;
    for (int k = 0; k < nstep; ++k) {
      const float w = col[k];
      const float q = 1.0f - w;
      const float out = (float)((double)q / ((double)q + (double)w * rd));
      p[k] = (float)((double)p[k] + (double)w * (double)out);
    }
  }
}

}  // namespace

void inner_scan_fast(int nn, int nstep, int ny, float y_low, float y_step,
                     const float* wstore, float* pmean, float* pvar) {
  // y of point j is y_low plus j steps, accumulated in float as the reference does.
  std::vector<float> ys(ny > 0 ? ny : 1);
  float y = y_low;
  for (int j = 0; j < ny; ++j) {
    ys[j] = y;
    y = y + y_step;
  }
  // In threads only when the scan is long: a short one costs less than waking them.
  const bool parallel = (double)nn * nstep * ny > 5e7;
  RegionErrors errors;
#pragma omp parallel if (parallel)
  {
    // Every thread meets the work-shared loop, also one whose allocation failed.
    std::vector<float> p;
    try {
      p.resize(nstep > 0 ? nstep : 1);
    } catch (...) {
      errors.capture();
    }
#pragma omp for schedule(dynamic, 1)
    for (int j = 0; j < ny; ++j) {
      if (errors.failed()) continue;
      const float r = (float)std::pow(10.0, (double)ys[j]);
      decay_sums(nn, nstep, wstore, r, p.data());
      float sum = 0.0f, sumsq = 0.0f;
      for (int k = 0; k < nstep; ++k) {
        sum = (float)((double)sum + (double)p[k]);
        sumsq = (float)((double)sumsq + (double)p[k] * (double)p[k]);
      }
      const float mean = (float)((double)sum / (double)nstep);
      const float mean_sq = (float)((double)sumsq / (double)nstep);
      pmean[j] = mean;
      pvar[j] = (float)((double)mean_sq - (double)mean * (double)mean);
    }
  }
  errors.rethrow();
}

}  // namespace goe
