// Symmetric eigen-solver of the decay-out model: Householder reduction to tridiagonal
// form (tred2) followed by the QL algorithm with implicit shifts (tqli). All arithmetic
// in single precision, every operation rounded to float; arrays column-major with
// leading dimension NMAX. Cost: about 4/3 n^3 (tred2) + 3 n^3 (tqli, vectors) flops.
#pragma once
#include <functional>

namespace goe {

// The default operator pause: "too many iterations" on standard error; asks on the
// terminal when one can be opened (an empty line or "go" resumes), otherwise stops the
// process with SIGSTOP so that an operator resumes it with SIGCONT or ends it.
bool ask_operator();

// When the QL iteration asks the operator. Once the sweep counter of one eigenvalue
// reaches sweep_limit, `ask` is called once: true resumes the sweeps of that eigenvalue
// with no further limit, false stops the solver, which reports it (QlStatus::declined)
// and leaves the ending of the run to its caller (status 1, tables flushed). Tests lower
// the limit and script the answers.
struct OperatorPause {
  int sweep_limit = 30;
  std::function<bool()> ask = ask_operator;
};

// How a QL iteration ended: every eigenvalue found, or the operator declined a pause
// (d, e and the vectors then hold whatever the sweeps so far left).
enum class QlStatus { done, declined };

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
QlStatus tqli(float* d, float* e, int n, float* a, const OperatorPause& pause = {});

}  // namespace goe
