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

}  // namespace goe
