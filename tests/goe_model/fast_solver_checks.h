// The fast engine's solver against the straightforward one, stage by stage and bit for
// bit (reduction, both QL paths, pauses), for the tests of every order: the FastEngine
// fixture and the FastSolver cases of fast_engine_test.cpp, and order 1000 in
// fast_solver_order1000_test.cpp. Each test program is built once with the production
// library and once per fixed kernel path (kPath).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "eigen_solver.h"
#include "fast_draw.h"
#include "fast_paths.h"
#include "fast_ql_lanes.h"
#include "fast_solver.h"
#include "fast_target.h"
#include "goe_pout.h"
#include "hamiltonian.h"

namespace fast_solver_checks {

using goe::at;
using goe::NMAX;

inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The path of the kernels this program is linked with.
#if !defined(FAST_FIXED_TARGET)
constexpr fast_paths::Path kPath = fast_paths::kProduction;
#elif FAST_FIXED_TARGET == FAST_TARGET_AVX512
constexpr fast_paths::Path kPath = fast_paths::kAvx512;
#elif FAST_FIXED_TARGET == FAST_TARGET_AVX2
constexpr fast_paths::Path kPath = fast_paths::kAvx2;
#else
constexpr fast_paths::Path kPath = fast_paths::kGeneric;
#endif

// Restores the generator and the draw switches of the shared block; skips every test
// of a path this processor cannot run.
class FastEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    goe::dseed = goe::kSeedStart;
    goe::contr = goe::Contr();
    if (!fast_paths::runnable(kPath))
      GTEST_SKIP() << "this processor lacks " << kPath.feature << ", which the " << kPath.name
                   << " kernels need";
  }
  void TearDown() override {
    goe::dseed = goe::kSeedStart;
    goe::contr = goe::Contr();
  }
};

// Matrix kinds for the solver comparison.
enum Kind { kGoe, kDiagonal, kZero, kToeplitz, kClustered };

struct SolverCase {
  std::string name;
  Kind kind;
  int n;
};

inline void fill(Kind kind, int n, std::vector<float>* a, uint32_t* state) {
  a->assign(NMAX * NMAX, 0.0f);
  switch (kind) {
    case kGoe: {
      goe::FastWork work(n);
      const int ld = goe::fast_ld(n);
      goe::Contr c;
      c.gauss_draw = 1;
      goe::fast_setmat(n, work.w(), ld, 0.8f, 1.0f, c, state, work.scratch());
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) (*a)[at(i, j)] = work.w()[(i - 1) + (size_t)(j - 1) * ld];
      break;
    }
    case kDiagonal:
      for (int i = 1; i <= n; ++i) (*a)[at(i, i)] = (float)((i * 7) % 5) - 2.0f;
      break;
    case kZero: break;
    case kToeplitz:
      for (int i = 1; i <= n; ++i) {
        (*a)[at(i, i)] = 2.0f;
        if (i > 1) (*a)[at(i, i - 1)] = (*a)[at(i - 1, i)] = -1.0f;
      }
      break;
    case kClustered:  // eigenvalues 1 and 1 + 1e-7: below float resolution apart
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
          (*a)[at(i, j)] = (i == j ? 1.0f : 0.0f) + 1e-7f * (float)(((i + j) % 3) - 1) / (float)n;
      break;
  }
}

inline void PrintTo(const SolverCase& c, std::ostream* os) { *os << c.name << " n=" << c.n; }

inline void solve_and_compare(const SolverCase& c, goe::Kernels kernels);

class FastSolver : public FastEngine, public ::testing::WithParamInterface<SolverCase> {};

// tred2 + tqli of eigen_solver.cpp against the fast reduction and both fast QL paths
// (one realisation at a time, and 21 realisations through the vector lanes): the
// eigenvalues and row 1 of the eigenvectors, bit for bit, and the pauses counted.
// Where the build has the hand-written AVX-512 kernels, with and without them.
TEST_P(FastSolver, SameEigenvaluesAndSdRow) {
  for (goe::Kernels kernels : {goe::Kernels::best, goe::Kernels::portable}) {
    if (kernels == goe::Kernels::portable && !FAST_HAVE_AVX512) break;
    SCOPED_TRACE(kernels == goe::Kernels::portable ? "portable kernels" : "vector kernels");
    solve_and_compare(GetParam(), kernels);
  }
}

inline void solve_and_compare(const SolverCase& c, goe::Kernels kernels) {
  // 21 realisations fill the lanes unevenly; at order 1000 two keep the test short.
  const int n = c.n, count = c.kind != kGoe ? 3 : n < 1000 ? 21 : 2;
  const int ld = goe::fast_ld(n);
  int handler_calls = 0;
  // A sweep limit low enough that some eigenvalues pause; every pause resumes.
  const goe::OperatorPause pause{3, [&handler_calls] { return ++handler_calls, true; }};
  uint32_t state = goe::seed_state(goe::kSeedStart);
  std::vector<std::vector<float>> d(count, std::vector<float>(ld + 32)), e = d, z = d;
  std::vector<std::vector<float>> ref_d(count), ref_row(count);
  std::vector<int> ref_pauses(count), scalar_pauses(count), lane_pauses(count);
  goe::FastWork work(n);
  for (int r = 0; r < count; ++r) {
    std::vector<float> a;
    fill(c.kind, n, &a, &state);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) work.w()[(i - 1) + (size_t)(j - 1) * ld] = a[at(i, j)];
    std::vector<float> rd(NMAX), re(NMAX);
    goe::tred2(a.data(), n, rd.data(), re.data());
    goe::fast_tred2(n, work.w(), ld, d[r].data(), e[r].data(), work.vec(2), work.scratch(),
                    kernels);
    for (int k = 0; k < n; ++k) {
      z[r][k] = work.w()[k];
      ASSERT_TRUE(same_bits(d[r][k], rd[k]) && same_bits(e[r][k], re[k]) &&
                  same_bits(z[r][k], a[at(1, k + 1)]))
          << "reduction, realisation " << r << " index " << k;
    }
    handler_calls = 0;
    ASSERT_EQ(goe::tqli(rd.data(), re.data(), n, a.data(), pause), goe::QlStatus::done);
    ref_pauses[r] = handler_calls;
    ref_d[r] = rd;
    ref_row[r].resize(n);
    for (int k = 0; k < n; ++k) ref_row[r][k] = a[at(1, k + 1)];
  }
  // One at a time; a held iteration is resumed as the driver does, after asking.
  auto finish = [&](int held, float* dr, float* er, float* zr) {
    if (held == 0) return;
    pause.ask();  // the pause the driver asks for
    EXPECT_EQ(goe::fast_tqli_row1_resume(dr, er, n, zr, held, pause), goe::QlStatus::done);
  };
  for (int r = 0; r < count; ++r) {
    std::vector<float> d1 = d[r], e1 = e[r], z1 = z[r];
    handler_calls = 0;
    finish(goe::fast_tqli_row1(d1.data(), e1.data(), n, z1.data(), pause.sweep_limit), d1.data(),
           e1.data(), z1.data());
    scalar_pauses[r] = handler_calls;
    for (int k = 0; k < n; ++k)
      ASSERT_TRUE(same_bits(d1[k], ref_d[r][k]) && same_bits(z1[k], ref_row[r][k]))
          << "scalar QL, realisation " << r << " index " << k;
  }
  // All together.
  std::vector<float*> dp(count), ep(count), zp(count);
  for (int r = 0; r < count; ++r) dp[r] = d[r].data(), ep[r] = e[r].data(), zp[r] = z[r].data();
  std::vector<int> held(count);
  goe::tqli_row1_many(n, count, dp.data(), ep.data(), zp.data(), held.data(), pause.sweep_limit,
                      kernels);
  for (int r = 0; r < count; ++r) {
    handler_calls = 0;
    finish(held[r], dp[r], ep[r], zp[r]);
    lane_pauses[r] = handler_calls;
    for (int k = 0; k < n; ++k)
      ASSERT_TRUE(same_bits(d[r][k], ref_d[r][k]) && same_bits(z[r][k], ref_row[r][k]))
          << "lane QL, realisation " << r << " index " << k;
  }
  EXPECT_EQ(scalar_pauses, ref_pauses);
  EXPECT_EQ(lane_pauses, ref_pauses);
}

inline std::string solver_case_name(const ::testing::TestParamInfo<SolverCase>& case_info) {
  return case_info.param.name + "_" + std::to_string(case_info.param.n);
}

}  // namespace fast_solver_checks
