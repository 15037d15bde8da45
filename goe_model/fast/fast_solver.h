// The fast engine's eigen-solver: the same Householder reduction (tred2) and implicit
// QL iteration (tqli) as eigen_solver.h, rounding for rounding, restricted to what the
// driver needs, the SD row (row 1) of the eigenvector matrix.
//  - The reduction keeps the working block as a full symmetric matrix (each mirrored
//    element computed with exactly the formula of its lower-triangle twin), so that
//    every inner product runs down contiguous columns and vectorises across its
//    independent sums; each single sum keeps its order. The accumulation of Q works on
//    the transpose Q^T for the same reason.
//  - The QL iteration applies its rotations to row 1 alone: the eigenvalue recurrences
//    do not depend on the vectors, and each row of the vector matrix is rotated
//    independently.
#pragma once
#include <cstdint>
#include <memory>

#include "eigen_solver.h"

namespace goe {

// Which kernels a solver call runs: `best`, the hand-written AVX-512 versions where
// the processor has AVX-512 (fast_target.h); `portable`, the portable loops (in the
// clone the processor picks), which give the same bits: the tests run both.
enum class Kernels { best, portable };

// Leading dimension of the fast working block for order n: n rounded up to 16 floats.
inline int fast_ld(int n) { return (n + 15) / 16 * 16; }

// Working storage of one thread for matrices up to order nmax: about 8 nmax^2 bytes
// (8 MB for 1000), zeroed, on transparent huge pages where the system offers them on
// request (fewer TLB misses while the reduction streams the block).
class FastWork {
 public:
  explicit FastWork(int nmax);
  ~FastWork();
  FastWork(const FastWork&) = delete;
  FastWork& operator=(const FastWork&) = delete;
  int nmax() const { return nmax_; }
  int ld(int n) const { return fast_ld(n); }
  float* w() { return w_; }  // the n x n block, column-major, leading dimension ld(n)
  float* vec(int k) { return v_ + (size_t)k * vlen_; }  // work vectors 0..5, fast_ld(nmax)+16 each
  float* scratch() { return s_; }  // nmax (nmax + 1) floats: draws, then the reduction's vectors

 private:
  int nmax_;
  void* mem_;
  float* w_;
  float* v_;
  float* s_;
  size_t vlen_;
};

// tred2 of the symmetric matrix held fully (both triangles) in w (order n, leading
// dimension ld), with the roundings of tred2 in eigen_solver.h.
// On exit: d(0..n-1) the diagonal and e(0..n-1) the sub-diagonal (e[0] = 0) of the
// tridiagonal matrix, as tred2 leaves them; column 0 of w holds row 1 of Q
// (w[k] = Q(1, k+1)). The rest of w is destroyed. `tmp` needs 3 (fast_ld(n) + 16) floats,
// 64-byte aligned; `packed` needs n (n + 1) floats.
// Cost about 5/3 n^3 multiply-adds, vectorised.
void fast_tred2(int n, float* w, int ld, float* d, float* e, float* tmp, float* packed,
                Kernels kernels = Kernels::best);

// tqli on (d, e) from fast_tred2, rotating only z = row 1 of the vector matrix
// (z[k] = Q(1, k+1) on entry, the SD component of eigenvector k+1 on exit). d ends
// with the eigenvalues, e is destroyed. Returns 0 when done. When the sweep counter of
// eigenvalue l reaches sweep_limit, where the straightforward solver pauses for the
// operator, it stops there instead and returns l (from 1): the caller asks the
// operator in realisation order and, on a resume, finishes with fast_tqli_row1_resume
// (d, e, z as left).
int fast_tqli_row1(float* d, float* e, int n, float* z, int sweep_limit);

// The rest of a QL iteration held at eigenvalue l, after the operator resumed it; later
// pauses ask pause.ask at once (declined: QlStatus::declined, d, e, z as far as they got).
QlStatus fast_tqli_row1_resume(float* d, float* e, int n, float* z, int l,
                               const OperatorPause& pause);

}  // namespace goe
