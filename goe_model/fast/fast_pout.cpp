#include "fast_pout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "eigen_solver.h"
#include "fast_draw.h"
#include "fast_ql_lanes.h"
#include "fast_solver.h"
#include "fast_target.h"
#include "inner_scan.h"
#include "mesh.h"
#include "shared_block.h"

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace goe {

int group_points(int ix, int nstep) {
  const int room = NTRY / nstep;
  return std::max(1, std::min(ix, room));
}

namespace {

int thread_index() {
#if defined(_OPENMP)
  return omp_get_thread_num();
#else
  return 0;
#endif
}

// Floats per realisation in the store: room for the padded kernels.
constexpr int kRowLength = NMAX + 32;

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

// The generator state after realisation k (from 0) of a run of realisations of `draws`
// draws each that starts at `start`: dseed as a double.
double seed_after(uint32_t start, uint64_t draws, int k) {
  return (double)jump_state(start, (uint64_t)k * draws);
}

}  // namespace

FastRun::FastRun(const EngineSettings& settings, GroupRunner* runner, Kernels kernels)
    : settings_(settings), runner_(runner), kernels_(kernels), group_(new Group) {}

FastRun::~FastRun() = default;

// The store holds the d rows of all realisations, then the e rows, then the z rows.
float* FastRun::d_row(int r) const { return store_.get() + (size_t)r * kRowLength; }
float* FastRun::e_row(int r) const { return d_row(r) + (size_t)NTRY * kRowLength; }
float* FastRun::z_row(int r) const { return d_row(r) + (size_t)2 * NTRY * kRowLength; }

// The store and lists for a group of up to NTRY realisations, and a slot for every
// thread's working block; made once, before the threads start.
void FastRun::make_store() {
  if (!store_) {
    store_.reset(new float[(size_t)3 * NTRY * kRowLength]);
    held_.assign(NTRY, 0);
    d_list_.resize(NTRY);
    e_list_.resize(NTRY);
    z_list_.resize(NTRY);
    hold_list_.resize(NTRY);
    rows_.resize(NTRY);
  }
  if ((int)works_.size() < engine_threads()) works_.resize(engine_threads());
}

// Sized by the order at hand, and made anew only when a larger order comes.
FastWork& FastRun::work_of(int thread, int nn) {
  std::unique_ptr<FastWork>& work = works_[thread];
  if (!work || work->nmax() < nn) {
    work.reset();  // the old block goes first: never both at once
    work.reset(new FastWork(nn));
  }
  return *work;
}

// Realisation r drawn from generator state `state` and reduced. On exit d_row(r) and
// e_row(r) hold the tridiagonal form, z_row(r) row 1 of Q.
void FastRun::draw_and_reduce(int r, int nn, float v, uint32_t state, FastWork& work) {
  const int ld = fast_ld(nn);
  float* w = work.w();
  fast_setmat(nn, w, ld, v, 1.0f, contr_, &state, work.scratch());
  fast_tred2(nn, w, ld, d_row(r), e_row(r), work.vec(2), work.scratch(), kernels_);
  float* z = z_row(r);
  for (int i = 0; i < nn; ++i) z[i] = w[i];  // row 1 of Q: column 0 of w
}

void FastRun::compute_realisations(const RealisationGroup& g, int lo, int hi) {
  if (hi <= lo) return;
  make_store();
  for (int r = lo; r < hi; ++r) rows_[r - lo] = r;
  reduce_realisations(g, lo, hi);
  iterate_realisations(g.nn, rows_.data(), hi - lo);
}

// The threads take the realisations in small chunks as they come free (a thread slowed
// by other work on the machine takes fewer) and draw and reduce them one by one.
void FastRun::reduce_realisations(const RealisationGroup& g, int lo, int hi) {
  if (hi <= lo) return;
  make_store();
  RegionErrors errors;  // a thread's working block may fail to be allocated
#pragma omp parallel for schedule(dynamic, 1)
  for (int r = lo; r < hi; ++r) {
    if (errors.failed()) continue;
    try {
      draw_and_reduce(r, g.nn, g.v[r / g.nstep], jump_state(g.start, (uint64_t)r * g.draws),
                      work_of(thread_index(), g.nn));
    } catch (...) {
      errors.capture();
    }
  }
  errors.rethrow();
}

// The threads take realisations from a common list, many at once, one per vector lane.
void FastRun::iterate_realisations(int nn, const int* rows, int count) {
  if (count <= 0) return;
  make_store();
  for (int k = 0; k < count; ++k) {
    d_list_[k] = d_row(rows[k]);
    e_list_[k] = e_row(rows[k]);
    z_list_[k] = z_row(rows[k]);
  }
  std::atomic<int> next(0);
  RegionErrors errors;  // each thread allocates its lane state
#pragma omp parallel
  {
    try {
      tqli_row1_shared(nn, count, d_list_.data(), e_list_.data(), z_list_.data(), hold_list_.data(),
                       &next, pause_.sweep_limit, kernels_);
    } catch (...) {
      errors.capture();
    }
  }
  errors.rethrow();
  for (int k = 0; k < count; ++k) held_[rows[k]] = hold_list_[k];
}

const float* FastRun::sd_row_of(int r) const { return z_row(r); }
int FastRun::hold_of(int r) const { return held_[r]; }

void FastRun::adopt_realisation(const RealisationGroup& g, int r, const float* sd_row, int held) {
  make_store();
  held_[r] = held;
  if (held == 0) {
    std::copy(sd_row, sd_row + g.nn, z_row(r));
    return;
  }
  draw_and_reduce(r, g.nn, g.v[r / g.nstep], jump_state(g.start, (uint64_t)r * g.draws),
                  work_of(0, g.nn));
  held_[r] = fast_tqli_row1(d_row(r), e_row(r), g.nn, z_row(r), pause_.sweep_limit);
}

void FastRun::plan(const std::vector<ScanPoint>& points) {
  planned_v_.clear();
  for (const ScanPoint& p : points) planned_v_.push_back(p.at.v);
  group_->first = -1;
}

// skip_diag != 0: no matrix is needed. wsd stays as it is and goes to every record;
// the stream jumps over the draws. dseed on exit: after the last realisation recorded.
WeightsStatus FastRun::skip_weights(int nn, int nstep, uint32_t start, uint64_t draws, float* ws,
                                    WeightDump* dump) {
  for (int k = 1; k <= nstep; ++k) {
    for (int i = 1; i <= nn; ++i) ws[at(k, i)] = wsd[i - 1];
    if (!dump->write(wsd, nn)) {
      dseed = seed_after(start, draws, k);
      return WeightsStatus::dump_failed;
    }
  }
  dseed = seed_after(start, draws, nstep);
  return WeightsStatus::done;
}

// The first row of outer point ix (-1: unplanned) in the group, drawn from generator
// state `start`. When the group does not hold it, a new group is computed from this
// point on: planned points as group_points says, or this point alone (kept only when
// planned).
int FastRun::rows_of_point(int ix, int nn, int nstep, float v, uint32_t start, uint64_t draws) {
  Group& grp = *group_;
  RealisationGroup& work = grp.work;
  const int o = ix - grp.first;
  const bool have = ix >= 0 && grp.first >= 0 && o >= 0 && o < grp.count && work.nn == nn &&
                    work.nstep == nstep && work.v[o] == v &&
                    jump_state(work.start, (uint64_t)o * nstep * draws) == start;
  if (have) return o * nstep;

  int count = 1;
  const int n_x = (int)planned_v_.size();
  if (ix >= 0 && ix < n_x && planned_v_[ix] == v) {
    count = std::min(n_x - ix, group_points(ix, nstep));
    if (count < 1) count = 1;
    for (int j = 0; j < count; ++j) work.v[j] = planned_v_[ix + j];
  }
  work.v[0] = v;
  grp.first = ix >= 0 ? ix : 0;
  grp.count = ix >= 0 ? count : 0;  // unplanned work is not kept
  work.nn = nn;
  work.nstep = nstep;
  work.total = count * nstep;
  work.start = start;
  work.draws = draws;
  if (runner_)
    runner_->compute_group(*this, work);
  else
    compute_realisations(work, 0, work.total);
  return 0;
}

// The records of the point whose realisations start at row0, in realisation order. The
// pauses come in the order the sequential program meets them: before the record of
// their realisation, after every earlier record. A held realisation asks the operator
// now and, resumed, finishes here (asking again at any later eigenvalue that reaches
// the limit; one that never converges keeps this thread busy, as it keeps the
// straightforward program). On exit wsd and ws(1..nstep, .) hold the SD weights,
// dseed the state after the last realisation recorded or asked about.
WeightsStatus FastRun::record_point(int row0, int nn, int nstep, uint32_t start, uint64_t draws,
                                    float* ws, WeightDump* dump) {
  for (int k = 1; k <= nstep; ++k) {
    const int row = row0 + k - 1;
    if (held_[row] != 0) {
      const int from = held_[row];
      held_[row] = 0;
      if (!pause_.ask() || fast_tqli_row1_resume(d_row(row), e_row(row), nn, z_row(row), from,
                                                 pause_) == QlStatus::declined) {
        group_->first = -1;  // the group's iterations are left unfinished
        dseed = seed_after(start, draws, k);
        return WeightsStatus::declined;
      }
    }
    // The SD weight of eigenstate i: the square of its SD component.
    const float* z = z_row(row);
    for (int i = 1; i <= nn; ++i) {
      wsd[i - 1] = z[i - 1] * z[i - 1];
      ws[at(k, i)] = wsd[i - 1];
    }
    if (!dump->write(wsd, nn)) {
      dseed = seed_after(start, draws, k);
      return WeightsStatus::dump_failed;
    }
  }
  dseed = seed_after(start, draws, nstep);
  return WeightsStatus::done;
}

PointWeights FastRun::weights(int ix, const ScanPoint& point, float* ws, WeightDump* dump) {
  const int nn = settings_.nn, nstep = settings_.nstep;
  const uint32_t start = seed_state(dseed);
  const uint64_t draws = 2u * (uint64_t)setmat_pairs(nn);  // per realisation
  PointWeights result;
  result.order = nn;  // every point at the deck's order
  if (settings_.skip_diag != 0) {
    result.status = skip_weights(nn, nstep, start, draws, ws, dump);
    return result;
  }
  const int row0 = rows_of_point(ix, nn, nstep, point.at.v, start, draws);
  result.status = record_point(row0, nn, nstep, start, draws, ws, dump);
  return result;
}

namespace {

// p(k) = sum over i of w(k,i) (q/(q + w R)) for every realisation k at once; each
// realisation's sum runs over i in order (add_decay_term).
FAST_CLONES
void decay_sums(int nn, int nstep, const float* __restrict ws, float r, float* __restrict p) {
  for (int k = 0; k < nstep; ++k) p[k] = 0.0f;
  const double rd = (double)r;
  for (int i = 0; i < nn; ++i) {
    const float* __restrict col = ws + (size_t)i * NMAX;
    for (int k = 0; k < nstep; ++k) p[k] = add_decay_term(p[k], col[k], rd);
  }
}

}  // namespace

void FastRun::inner_scan(const float* ws, const InnerMoments& out) {
  const int nn = settings_.nn, nstep = settings_.nstep, ny = settings_.ny;
  const float y_low = settings_.y_low, y_step = settings_.y_step;
  float* mean = out.mean;
  float* var = out.var;
  double* sem = out.sem;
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
      decay_sums(nn, nstep, ws, width_ratio(ys[j]), p.data());
      DecayMoments moments;
      for (int k = 0; k < nstep; ++k) moments.add(p[k]);
      moments.finish(nstep, &mean[j], &var[j]);
      if (sem) sem[j] = standard_error(p.data(), nstep);
    }
  }
  errors.rethrow();
}

std::unique_ptr<Engine> make_fast_engine(const EngineSettings& settings,
                                         const EngineOptionsRecord*) {
  return std::make_unique<FastRun>(settings);
}

const EngineKind& fast_engine_kind() {
  static const EngineKind kind = [] {
    EngineKind k{"fast",
                 "the model's tables bit for bit: realisations in OpenMP threads, row 1 of "
                 "the eigenvectors only",
                 make_fast_engine, true};
    k.sharing = &fast_rank_sharing();
    return k;
  }();
  return kind;
}

}  // namespace goe
