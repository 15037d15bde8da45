// Known-answer tests of the generator and of setmat. Expected values: the generator
// states follow from 123457 * 16807^m mod (2^31 - 1) (computed by hand in integers);
// the deviates and the n = 2 matrices are the published reference values of the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hamiltonian.h"

namespace {

using goe::at;

class Hamiltonian : public ::testing::Test {
 protected:
  void SetUp() override {
    goe::dseed = goe::kSeedStart;
    goe::contr = goe::Contr{};
    a.assign(goe::NMAX * goe::NMAX, 99.0f);
  }
  void TearDown() override {
    goe::dseed = goe::kSeedStart;
    goe::contr = goe::Contr{};
  }
  std::vector<float> a;
};

TEST_F(Hamiltonian, FirstDeviatesAndStates) {
  const double states[] = {2074941799.0, 559872160.0, 1645535613.0, 1222641625.0};
  const float deviates[] = {0.96622002f, 0.26071078f, 0.76626223f, 0.56933683f};
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(goe::random(goe::dseed), deviates[m]) << "draw " << m + 1;
    EXPECT_EQ(goe::dseed, states[m]) << "draw " << m + 1;
  }
}

// The largest state 2^31 - 2 still gives a deviate below 1 after rounding to float.
TEST_F(Hamiltonian, LargestStateStaysBelowOne) {
  // 16807^-1 mod (2^31 - 1) = 1407677000, so from that state one draw gives state 1;
  // the top state 2^31 - 2 = -1 (mod p) is reached from p - 1407677000.
  double seed = 2147483647.0 - 1407677000.0;
  EXPECT_EQ(goe::random(seed), 0.99999994f);
  EXPECT_EQ(seed, 2147483646.0);
}

// State after m draws equals 123457 * 16807^m mod (2^31 - 1) in exact integer arithmetic.
TEST_F(Hamiltonian, StreamMatchesIntegerJumpAhead) {
  uint64_t state = 123457;
  for (int m = 1; m <= 100000; ++m) {
    goe::random(goe::dseed);
    state = state * 16807 % 2147483647ULL;
  }
  EXPECT_EQ(goe::dseed, (double)state);
}

struct SetmatCase {
  const char* name;
  int gauss_draw, alt_scale;
  float h12, h22;
};

class SetmatOrderTwo : public Hamiltonian, public ::testing::WithParamInterface<SetmatCase> {};

TEST_P(SetmatOrderTwo, ReferenceMatrix) {
  const SetmatCase& c = GetParam();
  goe::contr.gauss_draw = c.gauss_draw;
  goe::contr.alt_scale = c.alt_scale;
  goe::setmat(2, a.data(), 1.0f, 1.0f);
  EXPECT_EQ(a[at(1, 1)], 0.0f);
  EXPECT_EQ(a[at(1, 2)], c.h12);
  EXPECT_EQ(a[at(2, 1)], c.h12);
  EXPECT_EQ(a[at(2, 2)], c.h22);
  EXPECT_EQ(goe::dseed, 1222641625.0);  // two pairs drawn
}

INSTANTIATE_TEST_SUITE_P(Cases, SetmatOrderTwo,
                         ::testing::Values(SetmatCase{"gauss", 1, 0, -0.17504619f, -0.69583839f},
                                           SetmatCase{"exponential", 0, 0, -2.3136477f,
                                                      0.14140695f}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Hamiltonian, NdScaleBothRules) {
  EXPECT_EQ(goe::draw_scales(2, 1.0f, goe::contr).s, 0.31830987f);
  goe::contr.alt_scale = 1;
  EXPECT_EQ(goe::draw_scales(2, 1.0f, goe::contr).s, 0.25008786f);
}

// alt_scale changes the ND elements only: the coupling has scale v.
TEST_F(Hamiltonian, AltScaleLeavesCouplings) {
  goe::contr.gauss_draw = 1;
  goe::contr.alt_scale = 1;
  goe::setmat(2, a.data(), 1.0f, 1.0f);
  EXPECT_EQ(a[at(1, 2)], -0.17504619f);
  // diag = cos x sqrt2 x s x root: the same draw as -0.69583839 at s = 0.31830987.
  EXPECT_NEAR(a[at(2, 2)], -0.69583839 * 0.25008786 / 0.31830987, 1e-7);
}

TEST_F(Hamiltonian, FixedCouplingStillAdvancesStream) {
  const int n = 6;
  goe::contr.gauss_draw = 1;
  goe::setmat(n, a.data(), 0.5f, 1.0f);
  std::vector<float> drawn(a);
  const double seed_drawn = goe::dseed;

  goe::dseed = goe::kSeedStart;
  goe::contr.fixed_coupling = 1;
  a.assign(a.size(), 99.0f);
  goe::setmat(n, a.data(), 0.5f, 1.0f);
  EXPECT_EQ(goe::dseed, seed_drawn);
  for (int i = 2; i <= n; ++i) {
    EXPECT_EQ(a[at(1, i)], 0.79788452f * 0.5f);
    EXPECT_EQ(a[at(i, 1)], 0.79788452f * 0.5f);
    for (int j = 2; j <= n; ++j) EXPECT_EQ(a[at(i, j)], drawn[at(i, j)]) << i << "," << j;
  }
}

TEST_F(Hamiltonian, PairCountAndSymmetry) {
  for (int n : {1, 2, 3, 7, 40}) {
    goe::dseed = goe::kSeedStart;
    a.assign(a.size(), 99.0f);
    goe::setmat(n, a.data(), 1.0f, 1.0f);
    double expect = goe::kSeedStart;
    for (long long p = 0; p < 2 * goe::setmat_pairs(n); ++p) goe::random(expect);
    EXPECT_EQ(goe::dseed, expect) << "n = " << n;
    EXPECT_EQ(goe::setmat_pairs(n), n < 2 ? 0 : n * (n - 1) / 2 + 2 * n - 3);
    EXPECT_EQ(a[at(1, 1)], 0.0f);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        ASSERT_NE(a[at(i, j)], 99.0f) << n << ": " << i << "," << j;
        ASSERT_EQ(a[at(i, j)], a[at(j, i)]);
      }
    EXPECT_EQ(a[at(n + 1, 1)], 99.0f) << "wrote outside the leading block";
  }
}

}  // namespace
