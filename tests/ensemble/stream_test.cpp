// The counter-based stream: Philox4x32-10 against its published known answers, the
// words and deviates of a seed pinned, the chi deviates' two methods against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "stream.h"
#include "test_statistics.h"

namespace goe::ensemble {
namespace {

// The known-answer vectors of Philox4x32-10 published with Random123 (kat_vectors,
// Salmon et al., SC11): counter and key all zero, and counter and key from the hex
// digits of pi.
TEST(EnsembleStream, PhiloxKnownAnswers) {
  r123::Philox4x32 philox;
  const auto zero = philox({{0, 0, 0, 0}}, {{0, 0}});
  EXPECT_EQ(zero.v[0], 0x6627e8d5u);
  EXPECT_EQ(zero.v[1], 0xe169c58du);
  EXPECT_EQ(zero.v[2], 0xbc57ac4cu);
  EXPECT_EQ(zero.v[3], 0x9b00dbd8u);
  const auto pi =
      philox({{0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u}}, {{0xa4093822u, 0x299f31d0u}});
  EXPECT_EQ(pi.v[0], 0xd16cfe09u);
  EXPECT_EQ(pi.v[1], 0x94fdccebu);
  EXPECT_EQ(pi.v[2], 0x5001e420u);
  EXPECT_EQ(pi.v[3], 0x24126ea1u);
}

// Seed 0, outer point 0, realisation 0 is the all-zero block above: its words, the
// uniforms ((w >> 11) + 1/2) 2^-53 and the Box-Muller pair were computed from those
// published words by hand (Python's math module), not by this code.
TEST(EnsembleStream, FirstDrawsOfSeedZero) {
  Stream words(0, 0, 0);
  EXPECT_EQ(words.next_word(), 0xe169c58d6627e8d5ull);
  EXPECT_EQ(words.next_word(), 0x9b00dbd8bc57ac4cull);
  Stream uniforms(0, 0, 0);
  EXPECT_DOUBLE_EQ(uniforms.uniform(), 0.8805201978886144);
  EXPECT_DOUBLE_EQ(uniforms.uniform(), 0.6054818538799214);
  Stream normals(0, 0, 0);
  EXPECT_NEAR(normals.normal(), -0.39766753844418196, 1e-15);
  EXPECT_NEAR(normals.normal(), -0.31039547880173834, 1e-15);
}

// Streams of different (seed, outer point, realisation) are different; the same one
// repeats after reset.
TEST(EnsembleStream, OneStreamPerSeedPointAndRealisation) {
  const std::uint64_t first = Stream(7, 3, 5).next_word();
  EXPECT_NE(first, Stream(8, 3, 5).next_word());
  EXPECT_NE(first, Stream(7, 4, 5).next_word());
  EXPECT_NE(first, Stream(7, 3, 6).next_word());
  EXPECT_NE(first, Stream(7ull | (1ull << 40), 3, 5).next_word());  // the seed's high word
  Stream again(1, 1, 1);
  again.reset(7, 3, 5);
  EXPECT_EQ(first, again.next_word());
}

// Moments of the normals: mean 0, variance 1, fourth moment 3 (Box-Muller is exact, so
// the sample moments sit within their errors).
TEST(EnsembleStream, NormalMoments) {
  Stream stream(11, 0, 0);
  const int n = 400000;
  double m1 = 0, m2 = 0, m4 = 0;
  for (int i = 0; i < n; ++i) {
    const double z = stream.normal();
    m1 += z;
    m2 += z * z;
    m4 += z * z * z * z;
  }
  m1 /= n, m2 /= n, m4 /= n;
  EXPECT_LT(std::fabs(m1) / std::sqrt(1.0 / n), 4.5);
  EXPECT_LT(std::fabs(m2 - 1.0) / std::sqrt(2.0 / n), 4.5);
  EXPECT_LT(std::fabs(m4 - 3.0) / std::sqrt(96.0 / n), 4.5);
}

// chi_n by the gamma method (n above kChiByNormals) against the norm of n normals drawn
// directly, by a two-sample KS test, for small, middle and large n; and a wrong shape
// (n + 1) must be rejected by the same test, so it has the power to see one.
std::vector<double> chi_sample(std::uint64_t seed, int n, bool by_normals, int count) {
  Stream stream(seed, 0, 0);
  std::vector<double> out(count);
  for (double& x : out) {
    if (by_normals) {
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        const double z = stream.normal();
        sum += z * z;
      }
      x = std::sqrt(sum);
    } else {
      x = stream.chi(n);
    }
  }
  return out;
}

TEST(EnsembleStream, ChiByGammaMatchesNormOfNormals) {
  for (int n : {5, 8, 50, 400}) {
    SCOPED_TRACE(n);
    const auto gamma = chi_sample(21, n, false, 20000);
    const auto direct = chi_sample(22, n, true, 20000);
    EXPECT_GT(ks_two_sample_p(gamma, direct), 1e-3);
    const auto wrong = chi_sample(22, n + 1, true, 20000);
    EXPECT_LT(ks_two_sample_p(gamma, wrong), 1e-3);
  }
  // Large n, where only the gamma method is affordable: mean and variance of chi_n^2
  // are n and 2n.
  Stream stream(23, 0, 0);
  const int n = 1000000, count = 20000;
  double m = 0, m2 = 0;
  for (int i = 0; i < count; ++i) {
    const double c2 = std::pow(stream.chi(n), 2);
    m += c2;
    m2 += c2 * c2;
  }
  m /= count;
  const double var = m2 / count - m * m;
  EXPECT_LT(std::fabs(m - n) / std::sqrt(2.0 * n / count), 4.5);
  EXPECT_NEAR(var / (2.0 * n), 1.0, 0.05);
  EXPECT_EQ(Stream(1, 0, 0).chi(0), 0.0);
}

}  // namespace
}  // namespace goe::ensemble
