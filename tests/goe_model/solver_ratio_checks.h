// The eigen-solver judged by normalised ratios computed in double, for the solver tests
// of every order (eigen_solver_test.cpp, and order 1000 in order1000_test.cpp):
//   residual        |A Z - Z L|_1 / (|A|_1 n eps)
//   orthonormality  |I - Z^T Z|_1 / (n eps)
// under one threshold for every matrix type and size.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "eigen_solver.h"
#include "hamiltonian.h"

namespace solver_ratios {

using goe::at;
using goe::NMAX;

constexpr double kEps = FLT_EPSILON;

// A test process must never stop itself waiting for an operator: every pause resumes
// and is counted (the strict convergence test can need more than 30 sweeps on
// spectra clustered below float resolution).
inline int pauses = 0;
inline bool resume_and_count() { return ++pauses, true; }
inline goe::OperatorPause resuming(int sweep_limit = 30) { return {sweep_limit, resume_and_count}; }
constexpr double kThreshold = 30.0;

using Dense = std::vector<double>;  // n x n, column-major, leading dimension n

struct Solved {
  std::vector<float> a, d, e;  // a: NMAX x NMAX as the solver uses it
};

// Copies the n x n double matrix into a fresh NMAX-shaped float array (rounded once).
inline std::vector<float> to_float(const Dense& m, int n) {
  std::vector<float> a(NMAX * NMAX, 0.0f);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a[at(i, j)] = (float)m[(i - 1) + n * (j - 1)];
  return a;
}

inline double norm1(const Dense& m, int n) {
  double best = 0;
  for (int j = 0; j < n; ++j) {
    double col = 0;
    for (int i = 0; i < n; ++i) col += std::fabs(m[i + n * j]);
    best = std::max(best, col);
  }
  return best;
}

// |A Z - Z L|_1 / (|A|_1 n eps) with A, Z, L as the solver saw and left them.
inline double residual_ratio(const std::vector<float>& a0, const Solved& s, int n) {
  Dense r(n * n), a(n * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a[(i - 1) + n * (j - 1)] = a0[at(i, j)];
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= n; ++i) {
      double sum = 0;
      for (int j = 1; j <= n; ++j) sum += (double)a0[at(i, j)] * s.a[at(j, k)];
      r[(i - 1) + n * (k - 1)] = sum - (double)s.d[k - 1] * s.a[at(i, k)];
    }
  const double an = std::max(norm1(a, n), 1.0 * DBL_MIN);
  return norm1(r, n) / (std::max(an, 1e-30) * n * kEps);
}

inline double orthonormality_ratio(const std::vector<float>& z, int n) {
  Dense r(n * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      double sum = 0;
      for (int k = 1; k <= n; ++k) sum += (double)z[at(k, i)] * z[at(k, j)];
      r[(i - 1) + n * (j - 1)] = (i == j ? 1.0 : 0.0) - sum;
    }
  return norm1(r, n) / (n * kEps);
}

inline Solved solve(const std::vector<float>& a0, int n,
                    const goe::OperatorPause& pause = resuming(),
                    goe::QlStatus expect = goe::QlStatus::done) {
  Solved s{a0, std::vector<float>(NMAX, -7.0f), std::vector<float>(NMAX, -7.0f)};
  goe::tred2(s.a.data(), n, s.d.data(), s.e.data());
  EXPECT_EQ(goe::tqli(s.d.data(), s.e.data(), n, s.a.data(), pause), expect);
  return s;
}

// ---- matrix types -------------------------------------------------------------------

// Q diag(lambda) Q^T with Q a product of three Householder reflectors from a fixed seed.
inline Dense with_spectrum(const std::vector<double>& lambda, unsigned seed) {
  const int n = (int)lambda.size();
  Dense q(n * n, 0.0);
  for (int i = 0; i < n; ++i) q[i + n * i] = 1.0;
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal;
  for (int r = 0; r < 3 && n > 1; ++r) {
    std::vector<double> v(n);
    double vv = 0;
    for (double& x : v) {
      x = normal(gen);
      vv += x * x;
    }
    for (int j = 0; j < n; ++j) {  // Q <- (I - 2 v v^T / v^T v) Q
      double dot = 0;
      for (int i = 0; i < n; ++i) dot += v[i] * q[i + n * j];
      for (int i = 0; i < n; ++i) q[i + n * j] -= 2.0 * v[i] * dot / vv;
    }
  }
  Dense m(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += q[i + n * k] * lambda[k] * q[j + n * k];
      m[i + n * j] = sum;
    }
  for (int j = 0; j < n; ++j)  // exact symmetry before rounding to float
    for (int i = 0; i < j; ++i) m[i + n * j] = m[j + n * i];
  return m;
}

inline Dense make_matrix(const std::string& type, int n) {
  Dense m(n * n, 0.0);
  if (type == "zero") return m;
  if (type == "identity") {
    for (int i = 0; i < n; ++i) m[i + n * i] = 1.0;
  } else if (type == "diagonal") {
    for (int i = 0; i < n; ++i) m[i + n * i] = std::cos(1.0 + 3.0 * i) * (i + 1);
  } else if (type == "toeplitz121") {
    for (int i = 0; i < n; ++i) {
      m[i + n * i] = 2.0;
      if (i + 1 < n) m[i + n * (i + 1)] = m[(i + 1) + n * i] = -1.0;
    }
  } else if (type == "clustered") {  // all but one eigenvalue within 1e-6 of 1
    std::vector<double> l(n);
    for (int i = 0; i < n; ++i) l[i] = i == 0 ? -1.0 : 1.0 + 1e-6 * i / n;
    return with_spectrum(l, 11u + n);
  } else if (type == "graded") {  // eigenvalues 1 down to 1e-12 geometrically
    std::vector<double> l(n);
    for (int i = 0; i < n; ++i) l[i] = std::pow(10.0, -12.0 * i / std::max(n - 1, 1));
    return with_spectrum(l, 23u + n);
  } else if (type == "goe") {  // the model's own Hamiltonian
    goe::dseed = goe::kSeedStart;
    goe::contr = goe::Contr{1, 0, 0};
    std::vector<float> h(NMAX * NMAX);
    goe::setmat(n, h.data(), 0.7f, 1.0f);
    goe::dseed = goe::kSeedStart;
    goe::contr = goe::Contr{};
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) m[(i - 1) + n * (j - 1)] = h[at(i, j)];
  }
  return m;
}

struct SolverCase {
  std::string type;
  int n;
};

inline void PrintTo(const SolverCase& c, std::ostream* os) { *os << c.type << " n=" << c.n; }

inline std::string case_name(const ::testing::TestParamInfo<SolverCase>& info) {
  return info.param.type + "_" + std::to_string(info.param.n);
}

inline void check_ratios(const SolverCase& c) {
  const std::vector<float> a0 = to_float(make_matrix(c.type, c.n), c.n);
  const Solved s = solve(a0, c.n);
  EXPECT_LT(residual_ratio(a0, s, c.n), kThreshold);
  EXPECT_LT(orthonormality_ratio(s.a, c.n), kThreshold);
  // Row 1 holds the SD components: their squares add up to 1.
  double row1 = 0;
  for (int k = 1; k <= c.n; ++k) row1 += (double)s.a[at(1, k)] * s.a[at(1, k)];
  EXPECT_NEAR(row1, 1.0, kThreshold * c.n * kEps);
  for (int k = c.n + 1; k <= NMAX; ++k) ASSERT_EQ(s.d[k - 1], -7.0f) << "wrote past n";
}

}  // namespace solver_ratios
