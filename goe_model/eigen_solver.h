// Symmetric eigen-solver of the decay-out model: Householder reduction to tridiagonal
// form (tred2) followed by the QL algorithm with implicit shifts (tqli). All arithmetic
// in single precision, every operation rounded to float; arrays column-major with
// leading dimension NMAX. Cost: about 4/3 n^3 (tred2) + 3 n^3 (tqli, vectors) flops.
#pragma once

namespace goe {

// tred2(a, n, d, e)
//   a: on entry the symmetric matrix (lower triangle and diagonal read; the upper
//      triangle is work space); on exit the orthogonal Q with Q^T A Q = T.
//   d: on exit the diagonal of T.   e: on exit e(2..n) the sub-diagonal of T, e(1) = 0.
// For n <= 1 only the accumulation runs: d(1) = a(1,1), a(1,1) = 1, e(1) = 0.
void tred2(float* a, int n, float* d, float* e);

// tqli(d, e, n, a)
//   d, e: the output of tred2. On exit d holds the eigenvalues in the order the QL
//         process leaves them (unsorted); e is destroyed.
//   a:    on entry Q from tred2; on exit column k is the unit eigenvector of d(k).
// Returns at once for n <= 1.
void tqli(float* d, float* e, int n, float* a);

// The operator pause of tqli. When the sweep counter of one eigenvalue reaches
// tqli_sweep_limit (30), tqli calls tqli_pause_handler once; true resumes the sweeps
// for that eigenvalue with no further limit, false ends the run (streams flushed,
// exit status 1). Tests lower the limit and install a handler of their own.
extern int tqli_sweep_limit;
extern bool (*tqli_pause_handler)();

// The default handler: "too many iterations" on standard error; asks on the terminal
// when one can be opened (an empty line or "go" resumes), otherwise stops the process
// with SIGSTOP so that an operator resumes it with SIGCONT or ends it.
bool ask_operator();

}  // namespace goe
