// The eigen-solver judged by normalised ratios computed in double:
//   residual        |A Z - Z L|_1 / (|A|_1 n eps)
//   orthonormality  |I - Z^T Z|_1 / (n eps)
// under one threshold for every matrix type and size (solver_ratio_checks.h; order 1000 in
// order1000_test.cpp), plus closed forms for n = 1, 2, the 1-2-1 Toeplitz spectrum and
// the tridiagonal reduction alone (A = Q T Q^T).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "eigen_solver.h"
#include "hamiltonian.h"
#include "solver_ratio_checks.h"

namespace {

using namespace solver_ratios;
using goe::at;
using goe::NMAX;

class SolverRatios : public ::testing::TestWithParam<SolverCase> {};

TEST_P(SolverRatios, ResidualAndOrthonormality) { check_ratios(GetParam()); }

std::vector<SolverCase> solver_cases() {
  std::vector<SolverCase> cases;
  for (const char* type :
       {"zero", "identity", "diagonal", "clustered", "graded", "toeplitz121", "goe"})
    for (int n : {1, 2, 3, 10, 100}) cases.push_back({type, n});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Types, SolverRatios, ::testing::ValuesIn(solver_cases()), case_name);

// The tridiagonal reduction alone: Q orthogonal and A = Q T Q^T.
TEST(Tred2, ReducesToTridiagonal) {
  for (int n : {2, 3, 10, 100}) {
    const std::vector<float> a0 = to_float(make_matrix("goe", n), n);
    Solved s{a0, std::vector<float>(NMAX), std::vector<float>(NMAX)};
    goe::tred2(s.a.data(), n, s.d.data(), s.e.data());
    EXPECT_EQ(s.e[0], 0.0f);
    EXPECT_LT(orthonormality_ratio(s.a, n), kThreshold) << n;
    Dense a(n * n), r(n * n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        a[(i - 1) + n * (j - 1)] = a0[at(i, j)];
        double sum = 0;  // (Q T Q^T)(i, j), T from d and e(2..n)
        for (int k = 1; k <= n; ++k) {
          double tq = (double)s.d[k - 1] * s.a[at(j, k)];
          if (k > 1) tq += (double)s.e[k - 1] * s.a[at(j, k - 1)];
          if (k < n) tq += (double)s.e[k] * s.a[at(j, k + 1)];
          sum += (double)s.a[at(i, k)] * tq;
        }
        r[(i - 1) + n * (j - 1)] = a[(i - 1) + n * (j - 1)] - sum;
      }
    EXPECT_LT(norm1(r, n) / (norm1(a, n) * n * kEps), kThreshold) << n;
  }
}

TEST(Solver, OrderOne) {
  std::vector<float> a(NMAX * NMAX, 0.0f), d(NMAX, 5.0f), e(NMAX, 5.0f);
  a[at(1, 1)] = -2.5f;
  goe::tred2(a.data(), 1, d.data(), e.data());
  EXPECT_EQ(goe::tqli(d.data(), e.data(), 1, a.data(), resuming()), goe::QlStatus::done);
  EXPECT_EQ(d[0], -2.5f);
  EXPECT_EQ(a[at(1, 1)], 1.0f);
  EXPECT_EQ(e[0], 0.0f);
}

// a = [[0, c], [c, t]]: eigenvalues t/2 +- sqrt(t^2/4 + c^2), unit columns.
TEST(Solver, OrderTwoClosedForm) {
  const float cases[][2] = {
      {1.0f, 0.0f}, {0.3f, 2.0f}, {-0.17504619f, -0.69583839f}, {1e-3f, 5.0f}, {4.0f, -1.0f}};
  for (const auto& ct : cases) {
    const double c = ct[0], t = ct[1];
    std::vector<float> a(NMAX * NMAX, 0.0f), d(NMAX), e(NMAX);
    a[at(1, 2)] = a[at(2, 1)] = (float)c;
    a[at(2, 2)] = (float)t;
    goe::tred2(a.data(), 2, d.data(), e.data());
    EXPECT_EQ(goe::tqli(d.data(), e.data(), 2, a.data(), resuming()), goe::QlStatus::done);
    const double root = std::sqrt(t * t / 4 + c * c);
    std::vector<double> got = {d[0], d[1]}, want = {t / 2 - root, t / 2 + root};
    std::sort(got.begin(), got.end());
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(got[k], want[k], 4 * kEps * (std::fabs(t) + root));
    for (int k = 1; k <= 2; ++k) {
      const double len = (double)a[at(1, k)] * a[at(1, k)] + (double)a[at(2, k)] * a[at(2, k)];
      EXPECT_NEAR(len, 1.0, 4 * kEps);
    }
    EXPECT_NEAR((double)a[at(1, 1)] * a[at(1, 1)] + (double)a[at(1, 2)] * a[at(1, 2)], 1.0,
                4 * kEps);
  }
}

// A diagonal input: Q = I exactly, no sweep, eigenvalues in the order of the diagonal.
TEST(Solver, DiagonalKeepsOrderAndIdentity) {
  const int n = 10;
  const std::vector<float> a0 = to_float(make_matrix("diagonal", n), n);
  const Solved s = solve(a0, n);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(s.d[i - 1], a0[at(i, i)]);
    for (int j = 1; j <= n; ++j) EXPECT_EQ(s.a[at(i, j)], i == j ? 1.0f : 0.0f);
  }
}

TEST(Solver, ToeplitzSpectrum) {
  for (int n : {3, 10, 100}) {
    const Solved s = solve(to_float(make_matrix("toeplitz121", n), n), n);
    std::vector<double> got(s.d.begin(), s.d.begin() + n);
    std::sort(got.begin(), got.end());
    for (int k = 1; k <= n; ++k)
      EXPECT_NEAR(got[k - 1], 2.0 - 2.0 * std::cos(k * M_PI / (n + 1)), 4.0 * n * kEps)
          << "n = " << n << ", k = " << k;
  }
}

// ---- the operator pause ---------------------------------------------------------------

// Forced on the first sweep of every eigenvalue: the operator is asked once per
// eigenvalue that needs sweeps, and the result is the same as without a pause.
TEST(Pause, ResumeGoesOnWithTheSweeps) {
  const int n = 10;
  const std::vector<float> a0 = to_float(make_matrix("goe", n), n);
  const Solved plain = solve(a0, n);
  pauses = 0;
  const Solved paused = solve(a0, n, resuming(0));
  EXPECT_GE(pauses, 1);
  EXPECT_LE(pauses, n);
  EXPECT_EQ(plain.d, paused.d);
  EXPECT_EQ(plain.a, paused.a);
}

// A declined pause stops the solver at once and reports it, instead of ending the
// process: the operator is asked exactly once (guards against sweeping on, or asking
// again, after a decline).
TEST(Pause, DeclineStopsTheSolverAndIsReported) {
  const int n = 10;
  const std::vector<float> a0 = to_float(make_matrix("goe", n), n);
  int asked = 0;
  const goe::OperatorPause decline{0, [&asked] { return ++asked, false; }};
  solve(a0, n, decline, goe::QlStatus::declined);
  EXPECT_EQ(asked, 1);
}

}  // namespace
