// The SD weights of the first-row QL against LAPACK's dense solver on the same
// tridiagonal matrices, the decay-out sum's accuracy near P = 1 and P = 0, and the
// independence of the moments from the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ensemble.h"
#include "test_statistics.h"

namespace goe::ensemble {
namespace {

constexpr double kPi = 3.14159265358979323846;
double coupling(double x) { return std::sqrt(std::pow(10.0, x) / (2 * kPi)); }

struct Tridiagonal {
  std::string name;
  std::vector<double> d, e;  // e[i] = T(i, i+1), size n (last ignored)
};

// Weights of T from both solvers, sorted by eigenvalue and summed over clusters of
// equal eigenvalues (within a degenerate cluster the split of the weight between the
// eigenvectors is arbitrary; the cluster's total is not). Reports the largest
// difference, and the sums of both weight sets.
void compare_with_dense(const Tridiagonal& t, double* max_dw, double* sum_w) {
  const int n = (int)t.d.size();
  std::vector<double> d = t.d, e = t.e, z(n);
  e.resize(n);
  ASSERT_TRUE(first_row_eigen(n, d.data(), e.data(), z.data()));
  std::vector<std::pair<double, double>> ours(n);
  for (int i = 0; i < n; ++i) ours[i] = {d[i], z[i] * z[i]};
  std::sort(ours.begin(), ours.end());

  std::vector<double> a((std::size_t)n * n, 0.0), eig, w;
  for (int i = 0; i < n; ++i) a[(std::size_t)i * n + i] = t.d[i];
  for (int i = 0; i + 1 < n; ++i)
    a[(std::size_t)(i + 1) * n + i] = a[(std::size_t)i * n + i + 1] = t.e[i];
  ASSERT_TRUE(dense_first_row(n, a, eig, w));

  double norm = 0;
  for (int i = 0; i < n; ++i) norm = std::max(norm, std::fabs(eig[i]));
  *max_dw = 0;
  *sum_w = 0;
  for (int i = 0; i < n;) {
    int j = i;
    double ours_sum = 0, dense_sum = 0;
    while (j < n && std::fabs(eig[j] - eig[i]) <= 1e-10 * std::max(norm, 1.0)) {
      EXPECT_NEAR(ours[j].first, eig[j], 1e-12 * std::max(norm, 1.0)) << t.name << " level " << j;
      ours_sum += ours[j].second;
      dense_sum += w[j];
      ++j;
    }
    *max_dw = std::max(*max_dw, std::fabs(ours_sum - dense_sum));
    i = j;
  }
  for (const auto& o : ours) *sum_w += o.second;
}

std::vector<Tridiagonal> hard_cases() {
  std::vector<Tridiagonal> cases;
  cases.push_back({"one_state", {0.0}, {0.0}});
  cases.push_back({"m1", {0.0, 0.7}, {0.3, 0.0}});
  cases.push_back({"zero_coupling", {0.0, -1.0, 0.5, 2.0}, {0.0, 0.4, 0.3, 0.0}});
  cases.push_back({"huge_coupling", {0.0, -1.0, 0.5, 2.0}, {1e8, 0.4, 0.3, 0.0}});
  // ND states split into blocks with the same energy: equal poles of the SD state.
  cases.push_back({"equal_poles", {0.0, 1.0, 1.0, 1.0, -0.5}, {0.6, 0.0, 0.0, 0.0, 0.0}});
  cases.push_back({"equal_poles_coupled", {0.0, 1.0, 1.0, 1.0}, {0.6, 0.8, 0.0, 0.0}});
  // An ND level exactly at the SD energy: weights 1/2, 1/2 for it and the SD state.
  cases.push_back({"sd_on_pole", {0.0, 0.0, 3.0}, {0.25, 0.0, 0.0}});
  cases.push_back({"sd_on_pole_coupled", {0.0, 0.0, 3.0, -2.0}, {0.25, 1.0, 0.5, 0.0}});
  // Weights of order 1e-30: a coupling of 1e-15 against levels of order 1.
  cases.push_back({"tiny_weights", {0.0, 1.0, -2.0, 0.5}, {1e-15, 0.7, 0.4, 0.0}});
  // Drawn matrices of the model from the tiny to the huge spreading width.
  for (int nn : {2, 3, 10, 51, 200})
    for (double x : {-12.0, -3.0, 0.0, 2.0, 5.0}) {
      Tridiagonal t{"drawn_nn" + std::to_string(nn) + "_x" + std::to_string((int)x),
                    std::vector<double>(nn), std::vector<double>(nn)};
      draw_tridiagonal(EnsembleSetup{nn, 0, 0, 99}, 0, nn, coupling(x), t.d.data(), t.e.data());
      cases.push_back(t);
    }
  return cases;
}

TEST(EnsembleWeights, FirstRowQlMatchesDenseSolver) {
  for (const Tridiagonal& t : hard_cases()) {
    SCOPED_TRACE(t.name);
    double max_dw = 0, sum_w = 0;
    compare_with_dense(t, &max_dw, &sum_w);
    EXPECT_LE(max_dw, 1e-12);
    EXPECT_LE(std::fabs(sum_w - 1.0), 1e-12);
  }
}

// Matrices swept in step give each the same bits as alone, whatever their partners do:
// one deflating at once (zero coupling), one with a huge coupling, drawn ones of all
// spreading widths; groups of every size up to kMaxInterleaved. And a sampler's group
// of realisations is the same bits as its realisations one by one.
TEST(EnsembleWeights, InterleavedSweepsGiveTheSameBits) {
  const int n = 40;
  std::vector<std::vector<double>> d0, e0;
  for (int a = 0; a < kMaxInterleaved; ++a) {
    std::vector<double> d(n), e(n);
    draw_tridiagonal(EnsembleSetup{n, a % 2, 0, 17}, 0, a, coupling(-6.0 + 1.5 * a), d.data(),
                     e.data());
    if (a == 1) e[0] = 0.0;
    if (a == 2) e[0] = 1e8;
    d0.push_back(d);
    e0.push_back(e);
  }
  for (int count = 1; count <= kMaxInterleaved; ++count) {
    std::vector<std::vector<double>> d = d0, e = e0, z(count, std::vector<double>(n));
    std::vector<double*> dp, ep, zp;
    for (int a = 0; a < count; ++a) {
      dp.push_back(d[a].data());
      ep.push_back(e[a].data());
      zp.push_back(z[a].data());
    }
    ASSERT_TRUE(first_row_eigen_interleaved(n, count, dp.data(), ep.data(), zp.data()));
    for (int a = 0; a < count; ++a) {
      std::vector<double> ds = d0[a], es = e0[a], zs(n);
      ASSERT_TRUE(first_row_eigen(n, ds.data(), es.data(), zs.data()));
      EXPECT_EQ(0, std::memcmp(ds.data(), d[a].data(), n * sizeof(double))) << count << " " << a;
      EXPECT_EQ(0, std::memcmp(zs.data(), z[a].data(), n * sizeof(double))) << count << " " << a;
    }
  }
  EnsembleSampler sampler(EnsembleSetup{n, 0, 0, 4});
  const double r[2] = {0.5, 50.0};
  std::vector<double> group(2 * sampler.group_size()), one(2);
  ASSERT_TRUE(sampler.decay_probabilities_group(3, 10, sampler.group_size(), coupling(1.0), r, 2,
                                                group.data()));
  for (int a = 0; a < sampler.group_size(); ++a) {
    ASSERT_TRUE(sampler.decay_probabilities(3, 10 + a, coupling(1.0), r, 2, one.data()));
    EXPECT_EQ(0, std::memcmp(one.data(), group.data() + 2 * a, 2 * sizeof(double))) << a;
  }
}

// The hard cases with a closed answer. 2 x 2 [[0, b], [b, a]]: the weight of the upper
// level is (1 - a/sqrt(a^2 + 4 b^2))/2 -- for b = 1e-15, a = 1, b^2/a^2 = 1e-30 to
// first order, and the rotation must carry it to a relative 1e-12, not lose it in
// 1 - w.
TEST(EnsembleWeights, ClosedFormCases) {
  for (double b : {0.3, 1e-5, 1e-15}) {
    double d[2] = {0.0, 1.0}, e[2] = {b, 0.0}, z[2];
    ASSERT_TRUE(first_row_eigen(2, d, e, z));
    const int up = d[0] > d[1] ? 0 : 1;
    const long double r = std::sqrt(1.0L + 4.0L * b * b);
    // (1 - 1/r)/2 = 2 b^2/(r (r + 1)): no cancellation in the reference either.
    const long double w_up = 2.0L * b * b / (r * (r + 1.0L));  // SD weight of the level near 1
    const double w = z[up] * z[up];
    EXPECT_NEAR(w / (double)w_up, 1.0, 1e-12) << "b " << b;
  }
  double d[3] = {0.0, 0.0, 3.0}, e[3] = {0.25, 0.0, 0.0}, z[3];
  ASSERT_TRUE(first_row_eigen(3, d, e, z));
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(z[i] * z[i], d[i] == 3.0 ? 0.0 : 0.5, 1e-15) << "SD level on a pole";
}

// The sampler's normalised weights sum to 1 within 1e-12 at every size and spreading
// width, and none is negative.
TEST(EnsembleWeights, SamplerWeightsSumToOne) {
  for (int nn : {1, 2, 51, 1000})
    for (double x : {-5.0, 0.0, 3.0, 5.0}) {
      EnsembleSampler sampler(EnsembleSetup{nn, 0, 1, 5});
      std::vector<double> w(nn);
      ASSERT_TRUE(sampler.weights(2, 3, coupling(x), w.data()));
      long double sum = 0;
      for (double wi : w) {
        EXPECT_GE(wi, 0.0);
        sum += wi;
      }
      EXPECT_LE(std::fabs((double)(sum - 1.0L)), 1e-12) << "nn " << nn << " x " << x;
    }
}

// P near 0 (R -> oo) to a relative 1e-12 and P near 1 (R -> 0) to an ulp of 1,
// against the same sums in long double: P is taken from the smaller of P and its loss,
// so a tiny P never comes from 1 - loss, and P near 1 carries the loss to the last bit
// (the sum of P's own terms would carry about nn roundings of 1).
TEST(EnsembleWeights, DecayProbabilityAccurateAtBothEnds) {
  const int nn = 51;
  EnsembleSampler sampler(EnsembleSetup{nn, 0, 0, 8});
  std::vector<double> w(nn);
  ASSERT_TRUE(sampler.weights(0, 0, coupling(1.0), w.data()));
  for (double r : {1e-12, 1e-6, 1e-2, 1.0, 1e2, 1e6, 1e12}) {
    long double kept = 0, lost = 0;
    for (double wi : w) {
      const long double q = 1.0L - wi;
      kept += wi * q / (q + wi * (long double)r);
      lost += (long double)r * wi * wi / (q + wi * (long double)r);
    }
    const double p = decay_probability(w.data(), nn, r);
    EXPECT_NEAR(p / (double)kept, 1.0, 1e-12) << "r " << r;
    if (kept > lost) {
      EXPECT_NEAR(p, (double)(1.0L - lost), 2.3e-16) << "r " << r;
    }
  }
}

// The moments of an outer point are the same bits for 1, 2 and 3 threads.
TEST(EnsembleMoments, SameBitsForAnyThreadCount) {
  const EnsembleSetup setup{60, 0, 0, 2024};
  std::vector<double> r = {1e-3, 1.0, 1e3};
  const int nstep = 37, ny = 3;
  std::vector<double> ref(3 * ny);
  for (int threads : {1, 2, 3}) {
    omp_set_num_threads(threads);
    std::vector<double> m(3 * ny);
    ASSERT_TRUE(point_moments(setup, 4, coupling(0.5), nstep, r.data(), ny, m.data(), m.data() + ny,
                              m.data() + 2 * ny));
    if (threads == 1)
      ref = m;
    else
      EXPECT_EQ(0, std::memcmp(ref.data(), m.data(), sizeof(double) * m.size())) << threads;
  }
  omp_set_num_threads(omp_get_num_procs());
}

// A block of realisations lo..hi-1 is the same as those rows of the whole point (so
// ranks can share a point out), and moments_of_block gives the two-pass values.
TEST(EnsembleMoments, BlocksAndTwoPassMoments) {
  const EnsembleSetup setup{30, 1, 0, 3};
  std::vector<double> r = {0.1, 10.0};
  std::vector<double> all(10 * 2), part(4 * 2);
  ASSERT_TRUE(decay_probabilities_block(setup, 1, coupling(0.0), 0, 10, r.data(), 2, all.data()));
  ASSERT_TRUE(decay_probabilities_block(setup, 1, coupling(0.0), 3, 7, r.data(), 2, part.data()));
  EXPECT_EQ(0, std::memcmp(part.data(), all.data() + 3 * 2, sizeof(double) * part.size()));

  // Values near 1 with a spread of 1e-9: <P^2> - <P>^2 would cancel to noise.
  const double p[4] = {1 - 1e-9, 1 - 3e-9, 1 - 2e-9, 1 - 2e-9};
  double mean, var, sem;
  moments_of_block(p, 4, 1, &mean, &var, &sem);
  EXPECT_NEAR(mean, 1 - 2e-9, 1e-16);
  EXPECT_NEAR(var / 0.5e-18, 1.0, 1e-6);
  EXPECT_NEAR(sem / std::sqrt(2e-18 / 12.0), 1.0, 1e-6);
  moments_of_block(p, 1, 1, &mean, &var, &sem);
  EXPECT_TRUE(std::isnan(sem));
  EXPECT_EQ(var, 0.0);
}

}  // namespace
}  // namespace goe::ensemble
