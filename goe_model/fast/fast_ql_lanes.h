// The QL iteration of fast_solver.h for many realisations at once: one realisation
// per SIMD lane (16 lanes of AVX-512), every lane following its own sweeps. A lane
// rotates only when the sweep index i of the whole vector reaches its block, so all
// lanes read and write the same index and the loads stay contiguous. Every lane does
// exactly the float operations of fast_tqli_row1, so the results are the same bits.
#pragma once
#include <atomic>

#include "fast_solver.h"

namespace goe {

// For r = 0..count-1: tqli on d[r], e[r] (from fast_tred2) rotating z[r] (row 1), as
// fast_tqli_row1 does; held[r] receives its return value (0, or the eigenvalue where it
// is held for the operator at sweep_limit, with d, e, z left for
// fast_tqli_row1_resume). Runs the lane version when the processor has AVX-512 and
// `kernels` allows it, fast_tqli_row1 one by one otherwise.
// The lanes' convergence test, negligible() of ql_sweep.h on 16 values at once:
// out[q] for e[q], d1[q], d2[q]. Returns false, setting nothing, where the lanes are
// not built or the processor lacks AVX-512.
bool negligible_16(const float* e, const float* d1, const float* d2, bool* out);

void tqli_row1_many(int n, int count, float* const* d, float* const* e, float* const* z, int* held,
                    int sweep_limit, Kernels kernels = Kernels::best);

// The same list worked on by several threads at once: each caller takes the next
// realisation from *next (starting at 0) until none is left. held[r] is written by the
// thread that iterates realisation r.
void tqli_row1_shared(int n, int count, float* const* d, float* const* e, float* const* z,
                      int* held, std::atomic<int>* next, int sweep_limit,
                      Kernels kernels = Kernels::best);

}  // namespace goe
