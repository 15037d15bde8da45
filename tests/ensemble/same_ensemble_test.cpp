// The sampler draws the same ensemble as the model's matrix: <P> per outer point row
// against the dense model matrix of order nn (one SD state, couplings and a full GOE
// block of the model's scales, normal deviates from an independent Philox stream),
// diagonalised by LAPACK, for both coupling modes and both scales; and the same test
// rejects a dense ensemble made wrong on purpose (Gamma_down or the ND scale off by
// 5 %, uniform deviates of the same variance in place of normal ones).
//
// Units: the cells of one x row share their realisations, so a row is judged as one
// unit: T^2 = d^T (C_a/n_a + C_b/n_b)^-1 d over its ny inner points (d the difference
// of the means, C the covariances of P across the inner points), ~ chi^2_ny. Rows of
// all cases add up to one chi^2 (independent streams), whose p must pass 1e-3; every
// cell's own |z| must stay below 4.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ensemble.h"
#include "stream.h"
#include "test_statistics.h"

namespace goe::ensemble {
namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Wrong { kNone, kGammaDown, kNdScale, kUniform };

// One realisation of the dense model: weights of the SD state, from dsyev. The matrix:
// H11 = 0; couplings N(0, V^2) or sqrt(2/pi) V; ND off-diagonal N(0, s^2), diagonal
// N(0, 2 s^2); `wrong` spoils one ingredient.
void dense_weights(const EnsembleSetup& setup, int ix, int k, double v, Wrong wrong,
                   std::vector<double>& w) {
  const int n = setup.nn;
  Stream stream(setup.seed, ix, k);
  auto deviate = [&]() {  // unit variance
    if (wrong == Wrong::kUniform) return std::sqrt(3.0) * (2.0 * stream.uniform() - 1.0);
    return stream.normal();
  };
  if (wrong == Wrong::kGammaDown) v *= std::sqrt(1.05);
  double s = nd_scale(n, setup.alt_scale);
  if (wrong == Wrong::kNdScale) s *= 1.05;
  std::vector<double> a((std::size_t)n * n, 0.0), eig;
  for (int i = 1; i < n; ++i) {
    const double c = setup.fixed_coupling ? std::sqrt(2.0 / kPi) * v : v * deviate();
    a[(std::size_t)i * n] = a[i] = c;
  }
  for (int i = 1; i < n; ++i) {
    a[(std::size_t)i * n + i] = std::sqrt(2.0) * s * deviate();
    for (int j = i + 1; j < n; ++j)
      a[(std::size_t)j * n + i] = a[(std::size_t)i * n + j] = s * deviate();
  }
  ASSERT_TRUE(dense_first_row(n, a, eig, w));
}

struct RowSample {
  std::vector<double> p;     // p[k ny + j]
  std::vector<double> wmax;  // the largest SD weight of each realisation (iid units)
};

struct Judgement {
  double chi2 = 0;
  int dof = 0;
  double max_z = 0;
  double ks_p_min = 1;
};

void judge_row(const RowSample& a, const RowSample& b, int ny, Judgement* out) {
  const int na = (int)a.p.size() / ny, nb = (int)b.p.size() / ny;
  std::vector<double> ma(ny), mb(ny), va(ny), vb(ny), sem(ny);
  moments_of_block(a.p.data(), na, ny, ma.data(), va.data(), sem.data());
  moments_of_block(b.p.data(), nb, ny, mb.data(), vb.data(), sem.data());
  // Covariance of the difference of the means, then T^2.
  std::vector<double> c((std::size_t)ny * ny, 0.0), d(ny);
  for (int i = 0; i < ny; ++i) {
    d[i] = ma[i] - mb[i];
    for (int j = 0; j < ny; ++j) {
      double ca = 0, cb = 0;
      for (int k = 0; k < na; ++k) ca += (a.p[k * ny + i] - ma[i]) * (a.p[k * ny + j] - ma[j]);
      for (int k = 0; k < nb; ++k) cb += (b.p[k * ny + i] - mb[i]) * (b.p[k * ny + j] - mb[j]);
      c[i * ny + j] = ca / ((double)na * (na - 1)) + cb / ((double)nb * (nb - 1));
    }
    const double z = d[i] / std::sqrt(c[i * ny + i]);
    if (std::getenv("ENSEMBLE_TEST_VERBOSE"))
      std::printf("  cell %d: <P> %.6f z %+.2f\n", i, ma[i], z);
    out->max_z = std::max(out->max_z, std::fabs(z));
  }
  const double t2 = inverse_quadratic_form(c, d);
  out->chi2 += t2;
  out->dof += ny;
  out->ks_p_min = std::min(out->ks_p_min, ks_two_sample_p(a.wmax, b.wmax));
}

const std::vector<double> kX = {-1.5, -0.5, 0.5, 1.5, 2.5};
const std::vector<double> kY = {-2.0, -1.0, 0.0, 1.0, 2.0};

// The sampler (seed 1) against the dense matrix (seed 2) over the rows kX at order nn,
// n realisations a row on each side.
Judgement compare(int nn, int fixed_coupling, int alt_scale, int n, Wrong wrong,
                  std::uint64_t seed = 1) {
  const int ny = (int)kY.size();
  std::vector<double> r;
  for (double y : kY) r.push_back(std::pow(10.0, y));
  Judgement judgement;
  for (int ix = 0; ix < (int)kX.size(); ++ix) {
    const double v = std::sqrt(std::pow(10.0, kX[ix]) / (2 * kPi));
    RowSample ours, dense;
    EnsembleSampler sampler(EnsembleSetup{nn, fixed_coupling, alt_scale, seed});
    const EnsembleSetup dense_spec{nn, fixed_coupling, alt_scale, seed + 1};
    std::vector<double> w(nn), p(ny);
    for (int k = 0; k < n; ++k) {
      EXPECT_TRUE(sampler.weights(ix, k, v, w.data()));
      ours.wmax.push_back(*std::max_element(w.begin(), w.end()));
      for (int j = 0; j < ny; ++j) ours.p.push_back(decay_probability(w.data(), nn, r[j]));
      dense_weights(dense_spec, ix, k, v, wrong, w);
      dense.wmax.push_back(*std::max_element(w.begin(), w.end()));
      for (int j = 0; j < ny; ++j) dense.p.push_back(decay_probability(w.data(), nn, r[j]));
    }
    judge_row(ours, dense, ny, &judgement);
  }
  return judgement;
}

struct Case {
  int nn, fixed_coupling, alt_scale, n;
  std::uint64_t seed = 1;
};

void expect_same(const std::vector<Case>& cases) {
  Judgement all;
  for (const Case& c : cases) {
    const Judgement one = compare(c.nn, c.fixed_coupling, c.alt_scale, c.n, Wrong::kNone, c.seed);
    std::printf("nn %d fixed %d alt %d: chi2 %.1f / %d, max |z| %.2f, KS p min %.3f\n", c.nn,
                c.fixed_coupling, c.alt_scale, one.chi2, one.dof, one.max_z, one.ks_p_min);
    EXPECT_LT(one.max_z, 4.5);
    // One KS test per row: Bonferroni over the rows of all cases.
    EXPECT_GT(one.ks_p_min, 1e-3 / (double)(kX.size() * cases.size()));
    all.chi2 += one.chi2;
    all.dof += one.dof;
  }
  const double p = chi2_upper_p(all.chi2, all.dof);
  std::printf("all: chi2 %.1f / %d, p %.3g\n", all.chi2, all.dof, p);
  EXPECT_GT(p, 1e-3);
}

// The first case is the one RejectsWrongEnsembles spoils: its sample size is the one
// whose power is shown there.
TEST(SameEnsemble, SamplerAgreesWithDenseModelMatrix) {
  expect_same(
      {Case{51, 0, 0, 1500}, Case{51, 1, 0, 1000}, Case{51, 0, 1, 1000}, Case{51, 1, 1, 1000}});
}

// nn = 201, fixed couplings (the smaller spread of P: the sharper comparison) and the
// other scale. Not a CTest (25 s of a core, most of it LAPACK): run by hand.
TEST(SameEnsemble, Order201AgreesWithDenseModelMatrix) { expect_same({Case{201, 1, 1, 150}}); }

// The test's power: each wrong dense ensemble is rejected (chi^2 p < 1e-3 or a cell's
// |z| >= 4.5) with the sampler and sample sizes above.
TEST(SameEnsemble, RejectsWrongEnsembles) {
  for (Wrong wrong : {Wrong::kGammaDown, Wrong::kNdScale, Wrong::kUniform}) {
    const Judgement j = compare(51, 0, 0, 1500, wrong);
    const double p = chi2_upper_p(j.chi2, j.dof);
    std::printf("wrong %d: chi2 %.1f / %d, p %.3g, max |z| %.2f\n", (int)wrong, j.chi2, j.dof, p,
                j.max_z);
    EXPECT_TRUE(p < 1e-3 || j.max_z >= 4.5) << "wrong ensemble " << (int)wrong << " not seen";
  }
}

}  // namespace
}  // namespace goe::ensemble
