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

#include "goe_pout.h"

namespace goe {

bool weights_fast(int nn, int nstep, float v, int skip_diag, WeightDump* dump);
void inner_scan_fast(int nn, int nstep, int ny, float y_low, float y_step,
                     const float* wstore, float* pmean, float* pvar);
// Tells the fast engine the outer scan ahead (x0, x0 + step, ... as the driver
// accumulates it, n_x points), so that it can compute the realisations of several
// points together. Without a plan, or when a point's coupling differs from the
// planned one, it computes one point at a time.
void plan_outer_scan(float x0, float step, int n_x);
constexpr Engine kFastEngine = {weights_fast, inner_scan_fast, plan_outer_scan};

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

// Who computes a group. Null (the default): this process, all of it. A distributed
// run installs a runner that computes a share here (compute_realisations) and takes
// the others' results in (adopt_realisation), every realisation before it returns.
using GroupRunner = void (*)(const RealisationGroup& group);
extern GroupRunner group_runner;

// Computes realisations lo..hi-1 of `group` in this process's threads.
void compute_realisations(const RealisationGroup& group, int lo, int hi);
// The same in two steps, for a process that collects its realisations chunk by chunk:
// draw and reduce lo..hi-1; then the QL iteration of the listed realisations, many at
// once (the vector lanes stay full only with many realisations in one call).
void reduce_realisations(const RealisationGroup& group, int lo, int hi);
void iterate_realisations(int nn, const int* realisations, int count);
// Row 1 of the eigenvectors of realisation r (nn floats) and its hold, as computed here.
const float* sd_row_of(int r);
int hold_of(int r);
// Takes in realisation r as computed elsewhere. A held realisation is drawn and
// iterated again here up to its hold (the same bits), so that the operator is asked
// and the iteration finished in realisation order, as for one computed here.
void adopt_realisation(const RealisationGroup& group, int r, const float* sd_row, int held);

}  // namespace goe
