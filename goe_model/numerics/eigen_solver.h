// Symmetric eigen-solver of the decay-out model: Householder reduction to tridiagonal
// form (tred2) followed by the QL algorithm with implicit shifts (tqli). All arithmetic
// in single precision, every operation rounded to float; arrays column-major with
// leading dimension NMAX. Cost: about 4/3 n^3 (tred2) + 3 n^3 (tqli, vectors) flops.
#pragma once
#include "ql_pause.h"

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
QlStatus tqli(float* d, float* e, int n, float* a, const OperatorPause& pause = {});

}  // namespace goe
