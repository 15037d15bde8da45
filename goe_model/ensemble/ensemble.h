// The ensemble engine of the decay-out model: the same random ensemble as the model's
// matrix under rule G (Gaussian draws), sampled without the matrix, in double precision,
// at O(nn^2) cost and O(nn) memory per realisation, from a counter-based stream.
//
// The model (energies in units of the mean ND level spacing D = 1): one SD state at
// energy 0 coupled to nn - 1 ND states. The ND block is a GOE with off-diagonal
// elements N(0, s^2) and diagonal N(0, 2 s^2), s = sqrt(nn - 1)/pi (alt_scale = 0: mean
// spacing D at the centre of the semicircle) or sqrt(nn - 1)/(sqrt2 0.9 pi) (alt_scale
// != 0). The couplings c_i, i = 2..nn, are N(0, V^2) each (fixed_coupling = 0) or all
// sqrt(2/pi) V (fixed_coupling != 0), V = sqrt(Gamma_down D/(2 pi)).
//
// Why a tridiagonal matrix of order nn has the same SD weights in distribution (each
// step exact, not an approximation; the test against the dense model matrix checks
// the whole chain):
//  1. Let Q be the Householder reflection of the ND space that takes c to |c| e_1. The
//     matrix diag(1, Q) H diag(1, Q)^T has the same eigenvalues and the same first
//     components of its eigenvectors (Q leaves the SD state alone), so the same SD
//     weights. Its ND block Q G Q^T is again a GOE of scale s, independent of c, because
//     the GOE law is invariant under every fixed orthogonal matrix and G is drawn
//     independently of c (Q depends on c only).
//  2. Its coupling vector is |c| e_1: |c| = V chi_{nn-1} (the norm of nn - 1 normals of
//     scale V) or sqrt(2/pi) V sqrt(nn - 1) (fixed couplings), a number times e_1.
//  3. Tridiagonalising the ND block by Householder steps that keep e_1 (Dumitriu and
//     Edelman, J. Math. Phys. 43, 2002: the beta = 1 Hermite model) gives diagonal
//     elements N(0, 2 s^2) and off-diagonal elements s chi_{m-1}, s chi_{m-2}, .., s chi_1
//     (m = nn - 1), all independent: the column below the diagonal at step j is a vector
//     of m - j independent N(0, s^2) elements, reflected onto its norm, and the block
//     that remains is again a GOE by 1. These reflections fix e_1 and the SD state, so
//     the weights are unchanged once more.
// Hence T (order nn): T11 = 0, T12 = |c|, T_kk ~ N(0, 2 s^2) and T_k,k+1 ~ s chi_{nn-k}
// for k >= 2; the SD weights are the squared first components of T's eigenvectors,
// found by an implicit QL that carries only the first row of the eigenvector matrix.
//
// The QL runs up to 32 realisations at once, one per SIMD lane (ql_group.h,
// ql_lanes.h: AVX-512, AVX2 or SSE2, picked at run time, or plain scalar code). Every
// lane does the same IEEE operations in the same order on every path, so a
// realisation's weights are the same bits on every path, in any group, for any thread
// count (the tests compare the paths bit for bit).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ql_group.h"

namespace goe::ensemble {

// What fixes the ensemble of a run besides the outer point's coupling.
struct EnsembleSetup {
  int nn = 0;              // order: 1 SD state + nn - 1 ND states; at least 1
  int fixed_coupling = 0;  // 0: couplings N(0, V^2) each; else every coupling sqrt(2/pi) V
  int alt_scale = 0;       // 0: s = sqrt(nn-1)/pi; else s = sqrt(nn-1)/(sqrt2 0.9 pi)
  std::uint64_t seed = 0;  // the stream of realisation k of outer point ix: (seed, ix, k)
};

// The ND off-diagonal scale s in units of D (the diagonal scale is sqrt2 s), in double:
// the model rounds pi and sqrt2 to float (relative 3e-8), far below any statistical
// resolution of the ensemble.
double nd_scale(int nn, int alt_scale);

// Realisations a sampler sweeps in step (first_row_eigen_interleaved) at most, and its
// work space for them at most: at large orders fewer lanes (a power of two, down to
// one: 24 MB at nn = 10^6), so that a thread holds about 24 nn bytes per lane, 32 MB at
// most above nn = 4 10^4.
constexpr int kMaxInterleaved = kGroupLanes;
constexpr std::size_t kGroupBytes = std::size_t(32) << 20;
int interleaved_count(int nn);

// The bytes of work space one sampler (one thread) holds at order nn: d, e and z of the
// solver for each lane (24 (nn + 2) bytes each; the weights replace z).
std::size_t bytes_per_thread(int nn);

// Draws T of realisation k (from 0) of outer point ix (from 0): on exit d[0..nn-1]
// holds the diagonal and e[0..nn-2] the off-diagonal (e[i] = T(i, i+1), 0-based),
// e[nn-1] = 0. Draw order: the ND diagonal T22..Tnn, the ND off-diagonal T23..T(nn-1)nn,
// then (random couplings only) the coupling norm chi_{nn-1}.
void draw_tridiagonal(const EnsembleSetup& setup, int ix, int k, double v, double* d, double* e);

// Implicit QL with Wilkinson-type shifts on the symmetric tridiagonal matrix (d, e) of
// order n, carrying only the first row of the eigenvector matrix.
// Entry: d[0..n-1] diagonal, e[0..n-2] off-diagonal (e[n-1] ignored), z[0..n-1] any.
// Exit: d[i] the eigenvalues (unsorted), z[i] the first component of eigenvector i
// (sum of squares 1 within rounding), e destroyed. Cost about n^2 rotations, each one
// square root and one division. False when an eigenvalue takes more than 60 sweeps
// (never seen; the arrays then hold no result). Runs as a group of one (QlGroup): the
// same bits as in any group.
bool first_row_eigen(int n, double* d, double* e, double* z);

// The same for count <= kMaxInterleaved independent matrices d[a], e[a], z[a]
// (a = 0..count-1), swept in step so that their rotations overlap in the processor;
// each matrix gets the same bits as from first_row_eigen.
bool first_row_eigen_interleaved(int n, int count, double* const* d, double* const* e,
                                 double* const* z, LanePath path = LanePath::best);

// The decay-out probability of one realisation with SD weights w[0..n-1] (sum 1) for
// the width ratio r = Gamma_S/Gamma_N:
//   P = sum_i w_i q_i/(q_i + w_i r),  q_i = 1 - w_i,
// and, from sum_i w_i = 1, its loss 1 - P = r sum_i w_i^2/(q_i + w_i r): two sums of
// positive terms. The smaller of the two is returned through its own sum, so neither P
// near 1 nor P near 0 comes from a cancellation.
double decay_probability(const double* w, int n, double r);

class EnsembleSampler {  // owns its O(nn) work space: one per thread
 public:
  explicit EnsembleSampler(const EnsembleSetup& setup);

  // SD weights w[0..nn-1] of realisation k (from 0) of outer point ix (from 0) with
  // coupling scale v (units of D), in the solver's order (the order of the weight dump);
  // sum 1 within 1e-13. False if the solver did not converge (w then undefined).
  bool weights(int ix, int k, double v, double* w);

  // P_k(y_j) of that realisation for j = 0..ny-1 into p[0..ny-1], r[j] = 10^y_j.
  bool decay_probabilities(int ix, int k, double v, const double* r, int ny, double* p);

  // The same for realisations k0..k0+count-1 (count <= group_size()), swept in step:
  // p[(k - k0) ny + j], the same bits as decay_probabilities one by one.
  bool decay_probabilities_group(int ix, int k0, int count, double v, const double* r, int ny,
                                 double* p);
  int group_size() const { return lanes_; }

  const EnsembleSetup& setup() const { return setup_; }

 private:
  // Draws and solves realisations k0..k0+count-1 in the lanes of group_.
  bool solve(int ix, int k0, int count, double v);
  // The normalised weights of lane a, in place of its first components z(i, a).
  void lane_weights(int a);
  std::size_t weight_stride() { return (std::size_t)(&group_.z(1, 0) - &group_.z(0, 0)); }

  EnsembleSetup setup_;
  int lanes_;
  QlGroup group_;
};

// Realisations lo..hi-1 of outer point ix (for sharing them out over MPI ranks): writes
// p[(k - lo) ny + j] = P_k(y_j), OpenMP threads over k, the same bits for any thread
// count. False if any realisation's solver failed; std::bad_alloc (thrown here, after
// the threads) when a thread's work space could not be allocated.
bool decay_probabilities_block(const EnsembleSetup& setup, int ix, double v, int lo, int hi,
                               const double* r, int ny, double* p);

// Moments over the nstep realisations held in p[k ny + j] (k = 0..nstep-1), for every
// inner point j, in two passes of fixed order (mean first, then the deviations):
//   mean[j] = sum_k P_k/n, var[j] = sum_k (P_k - mean)^2/n (the population variance, as
//   the model's pvar = <P^2> - <P>^2), sem[j] = sqrt(sum_k (P_k - mean)^2/(n (n - 1))),
// the standard error of the mean; sem is NaN for n = 1 (no spread to estimate).
void moments_of_block(const double* p, int nstep, int ny, double* mean, double* var, double* sem);

// The moments of outer point ix over nstep realisations (all of the point at once):
// decay_probabilities_block over 0..nstep-1, then moments_of_block. False if a
// realisation's solver failed.
bool point_moments(const EnsembleSetup& setup, int ix, double v, int nstep, const double* r, int ny,
                   double* mean, double* var, double* sem);

}  // namespace goe::ensemble
