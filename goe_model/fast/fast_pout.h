// The fast engine of goe_pout: the same weights and the same tables as the reference
// engine (goe_pout.h), bit for bit, for every deck and thread count.
//  - Realisations run in parallel OpenMP threads (OMP_NUM_THREADS, default all cores);
//    realisation k starts from the generator state jumped ahead by k setmat calls, so
//    every realisation draws the deviates the sequential program gives it.
//  - Each realisation keeps only row 1 of its eigenvectors (fast_solver.h).
//  - Weight records, operator pauses and wstore follow in realisation order after the
//    parallel part; dseed ends where the sequential program leaves it.
//  - The inner scan vectorises across realisations and runs inner points in parallel;
//    every sum keeps its order.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine.h"
#include "fast_solver.h"

namespace goe {

// The realisations the engine computes in one go: realisation r (from 0) belongs to
// outer point r / nstep of the group, has the coupling v[r / nstep] and draws from the
// generator state `start` jumped ahead by r * draws. What the engine keeps of
// realisation r: row 1 of its eigenvectors (the SD components) and its hold (0, or the
// eigenvalue where its QL iteration waits for the operator).
struct RealisationGroup {
  int nn = 0, nstep = 0, total = 0;
  uint32_t start = 0;
  uint64_t draws = 0;  // generator draws per realisation
  float v[NTRY] = {};
};

// The planned outer points a group starting at point ix (from 0) takes: as many as
// were recorded before it (at least one), at most as many as the store holds (NTRY
// realisations of nstep each). Large groups keep the threads and the QL lanes busy;
// growing them from one point keeps the first records early and the progress line's
// estimate (elapsed time per recorded point times the points left) within a factor 2
// of the truth, since a group never holds more points than were recorded before it.
int group_points(int ix, int nstep);

class FastRun;

// Who computes the realisations of a group. A distributed run hands one to its FastRun:
// it computes a share in this process (FastRun::compute_realisations, or its two steps)
// and takes the others' results in (FastRun::adopt_realisation), every realisation of
// the group before it returns.
class GroupRunner {
 public:
  virtual ~GroupRunner() = default;
  virtual void compute_group(FastRun& run, const RealisationGroup& group) = 0;
};

// One run of the fast engine, made from the deck: its work space (a working block per
// thread, the tridiagonal form and SD row of every realisation of the current group),
// the holds of those realisations, and the plan of the outer scan.
class FastRun : public Engine {
 public:
  // The draws follow the settings' switches; their pause is asked in realisation
  // order; `runner` (not owned; null: this process computes every realisation)
  // computes the groups; `kernels` chooses the solver's kernels (fast_solver.h).
  explicit FastRun(const EngineSettings& settings, GroupRunner* runner = nullptr,
                   Kernels kernels = Kernels::best);
  ~FastRun() override;
  FastRun(const FastRun&) = delete;
  FastRun& operator=(const FastRun&) = delete;

  // Engine. Without a plan, or when a point's coupling differs from the planned one,
  // the realisations are computed one outer point at a time; with one, those of several
  // planned points together: one point first, then groups as large as the points
  // recorded before them, up to as many as the store holds (NTRY realisations).
  void plan(const std::vector<ScanPoint>& points) override;
  // Every point at the settings' nn.
  PointWeights weights(int ix, const ScanPoint& point, float* ws, WeightDump* dump) override;
  void inner_scan(const float* ws, const InnerMoments& out) override;

  // For group runners. Computes realisations lo..hi-1 of `group` in this process's
  // threads.
  void compute_realisations(const RealisationGroup& group, int lo, int hi);
  // The same in two steps, for a process that collects its realisations chunk by chunk:
  // draw and reduce lo..hi-1; then the QL iteration of the listed realisations, many at
  // once (the vector lanes stay full only with many realisations in one call).
  void reduce_realisations(const RealisationGroup& group, int lo, int hi);
  void iterate_realisations(int nn, const int* realisations, int count);
  // Row 1 of the eigenvectors of realisation r (nn floats) and its hold, as computed here.
  const float* sd_row_of(int r) const;
  int hold_of(int r) const;
  // Takes in realisation r as computed elsewhere. A held realisation is drawn and
  // iterated again here up to its hold (the same bits), so that the operator is asked
  // and the iteration finished in realisation order, as for one computed here.
  void adopt_realisation(const RealisationGroup& group, int r, const float* sd_row, int held);

 private:
  // The outer points whose realisations are done: points first..first+count-1,
  // realisation k of point first+o at row o*nstep + k of `work`.
  struct Group {
    int first = -1, count = 0;
    RealisationGroup work;
  };

  WeightsStatus skip_weights(int nn, int nstep, uint32_t start, uint64_t draws, float* ws,
                             WeightDump* dump);
  int rows_of_point(int ix, int nn, int nstep, float v, uint32_t start, uint64_t draws);
  WeightsStatus record_point(int row0, int nn, int nstep, uint32_t start, uint64_t draws, float* ws,
                             WeightDump* dump);
  void draw_and_reduce(int r, int nn, float v, uint32_t state, FastWork& work);
  FastWork& work_of(int thread, int nn);
  void make_store();
  float* d_row(int r) const;
  float* e_row(int r) const;
  float* z_row(int r) const;

  EngineSettings settings_;
  const Contr& contr_ = settings_.switches;
  const OperatorPause& pause_ = settings_.pause;
  GroupRunner* runner_;
  Kernels kernels_;
  std::vector<float> planned_v_;  // the coupling of every planned outer point
  std::unique_ptr<Group> group_;
  // Per thread: a working block for the order at hand (8 MB for nn = 1000), made by its
  // thread at its first realisation and kept for the run.
  std::vector<std::unique_ptr<FastWork>> works_;
  // Per realisation of the current group (kRowLength floats each): the tridiagonal
  // matrix (d, e) and row 1 of Q from the reduction, then the eigenvalues and row 1 of
  // the eigenvectors. Made at the first group.
  std::unique_ptr<float[]> store_;
  std::vector<int> held_;  // 0, or the eigenvalue its QL iteration is held at
  // The lists handed to the QL lanes by iterate_realisations.
  std::vector<float*> d_list_, e_list_, z_list_;
  std::vector<int> hold_list_, rows_;
};

std::unique_ptr<Engine> make_fast_engine(const EngineSettings& settings,
                                         const EngineOptionsRecord* options = nullptr);
const EngineKind& fast_engine_kind();

// The fast engine over MPI ranks (fast_ranks.cpp): every group of realisations handed
// out in chunks as the ranks come free; the same bits on any number of ranks.
const RankSharing& fast_rank_sharing();

}  // namespace goe
