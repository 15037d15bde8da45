// The eigen-solver judged by normalised ratios computed in double:
//   residual        |A Z - Z L|_1 / (|A|_1 n eps)
//   orthonormality  |I - Z^T Z|_1 / (n eps)
// under one threshold for every matrix type and size, plus closed forms for n = 1, 2,
// the 1-2-1 Toeplitz spectrum and the tridiagonal reduction alone (A = Q T Q^T).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "eigen_solver.h"
#include "hamiltonian.h"

namespace {

using goe::at;
using goe::NMAX;

constexpr double kEps = FLT_EPSILON;

// A test process must never stop itself waiting for an operator: every pause resumes
// and is counted (the strict convergence test can need more than 30 sweeps on
// spectra clustered below float resolution).
int pauses = 0;
bool resume_and_count() { return ++pauses, true; }
goe::OperatorPause resuming(int sweep_limit = 30) { return {sweep_limit, resume_and_count}; }
constexpr double kThreshold = 30.0;

using Dense = std::vector<double>;  // n x n, column-major, leading dimension n

struct Solved {
  std::vector<float> a, d, e;  // a: NMAX x NMAX as the solver uses it
};

// Copies the n x n double matrix into a fresh NMAX-shaped float array (rounded once).
std::vector<float> to_float(const Dense& m, int n) {
  std::vector<float> a(NMAX * NMAX, 0.0f);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a[at(i, j)] = (float)m[(i - 1) + n * (j - 1)];
  return a;
}

double norm1(const Dense& m, int n) {
  double best = 0;
  for (int j = 0; j < n; ++j) {
    double col = 0;
    for (int i = 0; i < n; ++i) col += std::fabs(m[i + n * j]);
    best = std::max(best, col);
  }
  return best;
}

// |A Z - Z L|_1 / (|A|_1 n eps) with A, Z, L as the solver saw and left them.
double residual_ratio(const std::vector<float>& a0, const Solved& s, int n) {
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

double orthonormality_ratio(const std::vector<float>& z, int n) {
  Dense r(n * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      double sum = 0;
      for (int k = 1; k <= n; ++k) sum += (double)z[at(k, i)] * z[at(k, j)];
      r[(i - 1) + n * (j - 1)] = (i == j ? 1.0 : 0.0) - sum;
    }
  return norm1(r, n) / (n * kEps);
}

Solved solve(const std::vector<float>& a0, int n,
             const goe::OperatorPause& pause = resuming(),
             goe::QlStatus expect = goe::QlStatus::done) {
  Solved s{a0, std::vector<float>(NMAX, -7.0f), std::vector<float>(NMAX, -7.0f)};
  goe::tred2(s.a.data(), n, s.d.data(), s.e.data());
  EXPECT_EQ(goe::tqli(s.d.data(), s.e.data(), n, s.a.data(), pause), expect);
  return s;
}

// ---- matrix types -------------------------------------------------------------------

// Q diag(lambda) Q^T with Q a product of three Householder reflectors from a fixed seed.
Dense with_spectrum(const std::vector<double>& lambda, unsigned seed) {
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

Dense make_matrix(const std::string& type, int n) {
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

void PrintTo(const SolverCase& c, std::ostream* os) { *os << c.type << " n=" << c.n; }

std::string case_name(const ::testing::TestParamInfo<SolverCase>& info) {
  return info.param.type + "_" + std::to_string(info.param.n);
}

class SolverRatios : public ::testing::TestWithParam<SolverCase> {};

void check_ratios(const SolverCase& c) {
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

TEST_P(SolverRatios, ResidualAndOrthonormality) { check_ratios(GetParam()); }

std::vector<SolverCase> solver_cases() {
  std::vector<SolverCase> cases;
  for (const char* type :
       {"zero", "identity", "diagonal", "clustered", "graded", "toeplitz121", "goe"})
    for (int n : {1, 2, 3, 10, 100}) cases.push_back({type, n});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Types, SolverRatios, ::testing::ValuesIn(solver_cases()), case_name);

class SolverRatiosSlow : public ::testing::TestWithParam<SolverCase> {};
TEST_P(SolverRatiosSlow, ResidualAndOrthonormality) { check_ratios(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Order1000, SolverRatiosSlow,
                         ::testing::Values(SolverCase{"goe", 1000}), case_name);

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
  const float cases[][2] = {{1.0f, 0.0f}, {0.3f, 2.0f}, {-0.17504619f, -0.69583839f},
                            {1e-3f, 5.0f}, {4.0f, -1.0f}};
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
