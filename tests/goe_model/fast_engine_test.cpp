// The fast engine against the straightforward one, in process: every stage must give
// the same bits (matrices, tridiagonal form, eigenvalues, SD row, weights, pauses,
// generator state), whatever the path and thread count. This file is built once with
// the production library (the processor picks each kernel's copy; the hand-written
// AVX-512 kernels on and off) and once per fixed path (goe_fast_<path>_test: the
// AVX-512, AVX2 or baseline copies, fast_target.h); every path is compared with the
// same reference, so all give the same bits. The solver comparison itself is in
// fast_solver_checks.h; its order-1000 case in fast_solver_order1000_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#if defined(_OPENMP)
#include <omp.h>
#endif

#include "eigen_solver.h"
#include "fast_draw.h"
#include "fast_paths.h"
#include "fast_pout.h"
#include "fast_ql_lanes.h"
#include "fast_solver.h"
#include "fast_solver_checks.h"
#include "fast_target.h"
#include "goe_pout.h"
#include "hamiltonian.h"
#include "mesh.h"
#include "ql_sweep.h"
#include "reference_engine.h"
#include "shared_block.h"

namespace {

using namespace fast_solver_checks;
using goe::at;
using goe::NMAX;

TEST_F(FastEngine, JumpAheadMatchesStepping) {
  uint32_t s = goe::seed_state(goe::kSeedStart);
  for (uint64_t m = 1; m <= 5000; ++m) {
    s = goe::next_state(s);
    if (m % 997 == 0 || m <= 3) {
      EXPECT_EQ(goe::jump_state(123457u, m), s) << m;
    }
  }
  // First states of the run (known values of the minimal standard generator).
  EXPECT_EQ(goe::jump_state(123457u, 1), 2074941799u);
  EXPECT_EQ(goe::jump_state(123457u, 4), 1222641625u);
  // Stepping in double as `random` does lands on the same state.
  double seed = goe::kSeedStart;
  for (int k = 0; k < 1000; ++k) goe::random(seed);
  EXPECT_EQ(goe::seed_state(seed), goe::jump_state(123457u, 1000));
}

// The approximations behind the fast draws stay far inside the margin (2^-40 relative)
// within which their float is trusted; the library decides every closer case.
TEST_F(FastEngine, LnAndCosApproximationsWithinMargin) {
  const float pi = 4.0f * (float)std::atan(1.0f);
  double worst_ln = 0, worst_cos = 0;
  // Every 101st float deviate in [2^-31, 1): all exponents, spread mantissas.
  for (uint32_t b = 0x30000000u; b < 0x3f800000u; b += 101) {
    float u;
    std::memcpy(&u, &b, 4);
    const double x = 1.0 - (double)u;
    worst_ln = std::max(worst_ln, std::fabs(goe::ln_approx(x) / std::log(x) - 1.0));
    for (double phase : {(double)pi, 2.0 * (double)pi}) {
      const double y = phase * (double)u;
      worst_cos = std::max(worst_cos, std::fabs(goe::cos_approx(y) / std::cos(y) - 1.0));
    }
  }
  EXPECT_LT(worst_ln, std::ldexp(1.0, -44));
  EXPECT_LT(worst_cos, std::ldexp(1.0, -44));
}

struct SetmatCase {
  int n, gauss, alt, fixed;
};

void PrintTo(const SetmatCase& c, std::ostream* os) {
  *os << "n=" << c.n << " switches " << c.gauss << c.alt << c.fixed;
}

class FastSetmat : public FastEngine, public ::testing::WithParamInterface<SetmatCase> {};

TEST_P(FastSetmat, SameMatrixAndState) {
  const SetmatCase c = GetParam();
  goe::contr.gauss_draw = c.gauss;
  goe::contr.alt_scale = c.alt;
  goe::contr.fixed_coupling = c.fixed;
  std::vector<float> ref(NMAX * NMAX);
  goe::FastWork work(c.n);
  const int ld = goe::fast_ld(c.n);
  uint32_t state = goe::seed_state(goe::dseed);
  for (int rep = 0; rep < 3; ++rep) {  // successive calls continue the stream
    goe::setmat(c.n, ref.data(), 0.37f, 1.0f);
    goe::fast_setmat(c.n, work.w(), ld, 0.37f, 1.0f, goe::contr, &state, work.scratch());
    ASSERT_EQ(state, goe::seed_state(goe::dseed));
    int bad = 0;
    for (int j = 1; j <= c.n; ++j)
      for (int i = 1; i <= c.n; ++i)
        bad += !same_bits(ref[at(i, j)], work.w()[(i - 1) + (size_t)(j - 1) * ld]);
    ASSERT_EQ(bad, 0) << "call " << rep;
  }
}

std::vector<SetmatCase> setmat_cases() {
  std::vector<SetmatCase> cases;
  for (int n : {1, 2, 3, 17, 201})
    for (int sw = 0; sw < 8; ++sw) cases.push_back({n, sw & 1, (sw >> 1) & 1, (sw >> 2) & 1});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Switches, FastSetmat, ::testing::ValuesIn(setmat_cases()),
                         [](const ::testing::TestParamInfo<SetmatCase>& case_info) {
                           const SetmatCase& c = case_info.param;
                           return "n" + std::to_string(c.n) + "_g" + std::to_string(c.gauss) +
                                  "_a" + std::to_string(c.alt) + "_f" + std::to_string(c.fixed);
                         });

// The convergence test in integers against the extended-precision sum it stands for
// (guards the solvers' stopping point, which decides every eigenvalue's bits). The
// oracle needs a long double with a 64-bit significand (x87); elsewhere the test has
// no oracle and says so.
TEST_F(FastEngine, NegligibleMatchesExtendedPrecision) {
#if LDBL_MANT_DIG != 64
  GTEST_SKIP() << "long double has " << LDBL_MANT_DIG
               << " significand bits here, not the 64 of the sum it stands for";
#endif
  auto reference = [](float e, float d1, float d2) {
    const float dd = std::fabs(d1) + std::fabs(d2);
    return (long double)std::fabs(e) + (long double)dd == (long double)dd;
  };
  std::vector<float> specials = {0.0f,    -0.0f,  1.0f,   -1.0f,    FLT_MIN,   FLT_TRUE_MIN,
                                 FLT_MAX, 1e-30f, 3e-38f, INFINITY, -INFINITY, NAN};
  for (float d : {1.0f, 0.75f, 1e-20f, 1e20f, FLT_MIN, 1e-40f, 0.0f}) {
    // Around half a unit of a 64-bit significand of dd, and a power of two.
    const float half_ulp = std::ldexp(d, -64);
    for (float f : {half_ulp, std::nextafter(half_ulp, 0.0f), std::nextafter(half_ulp, 1.0f),
                    std::ldexp(half_ulp, 1), std::ldexp(half_ulp, -1)})
      specials.push_back(f);
  }
  for (float e : specials)
    for (float d1 : specials)
      for (float d2 : {0.0f, 0.5f, -3.0f, 1e-39f})
        EXPECT_EQ(goe::negligible(e, d1, d2), reference(e, d1, d2)) << e << " " << d1 << " " << d2;
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> bits;
  int bad = 0;
  for (int k = 0; k < 200000; ++k) {
    uint32_t b[3] = {bits(rng), bits(rng), bits(rng)};
    // Bring e's exponent near 2^-64 dd so that both answers occur.
    b[0] = (b[0] & 0x807fffffu) | ((((b[1] >> 23) & 0xffu) + (bits(rng) % 9) - 68) & 0xffu) << 23;
    float v[3];
    std::memcpy(v, b, sizeof v);
    bad += goe::negligible(v[0], v[1], v[2]) != reference(v[0], v[1], v[2]);
  }
  EXPECT_EQ(bad, 0);
}

// The lanes' test, 16 at a time, against the scalar one just checked: dd from zero
// and subnormal through the edge of its fast range (exponent 64/65, where the limit
// leaves the normal floats) to infinity and NaN, e around 2^-64 dd.
TEST_F(FastEngine, NegligibleInLanesMatchesScalar) {
  bool probe[16];
  const float one[16] = {1.0f};
  if (!goe::negligible_16(one, one, one, probe))
    GTEST_SKIP() << "no AVX-512 lanes in this build or on this processor";
  std::vector<float> values = {0.0f,    -0.0f,  1.0f,     -3.0f,     FLT_MIN, FLT_TRUE_MIN,
                               FLT_MAX, 1e-30f, INFINITY, -INFINITY, NAN};
  for (int exponent : {-64, -63, -62, -61, 0, 100, 127}) {
    const float dd = std::ldexp(1.0f, exponent);  // exponent + 127: biased 63 .. 254
    values.push_back(dd);
    values.push_back(std::nextafter(dd, 0.0f));
    for (int shift : {-65, -64, -63}) values.push_back(std::ldexp(dd, shift));
  }
  std::vector<std::array<float, 3>> triples;
  for (float e : values)
    for (float d1 : values)
      for (float d2 : {0.0f, 0.5f, -1e-39f}) triples.push_back({e, d1, d2});
  std::mt19937 rng(11);
  std::uniform_int_distribution<uint32_t> bits;
  for (int k = 0; k < 20000; ++k) {
    uint32_t b[3] = {bits(rng), bits(rng), bits(rng)};
    b[0] = (b[0] & 0x807fffffu) | ((((b[1] >> 23) & 0xffu) + (bits(rng) % 9) - 68) & 0xffu) << 23;
    std::array<float, 3> t;
    std::memcpy(t.data(), b, sizeof b);
    triples.push_back(t);
  }
  int bad = 0;
  for (size_t start = 0; start < triples.size(); start += 16) {
    float e[16] = {}, d1[16] = {}, d2[16] = {};
    for (size_t q = 0; q < 16 && start + q < triples.size(); ++q) {
      e[q] = triples[start + q][0];
      d1[q] = triples[start + q][1];
      d2[q] = triples[start + q][2];
    }
    bool lanes[16];
    ASSERT_TRUE(goe::negligible_16(e, d1, d2, lanes));
    for (int q = 0; q < 16; ++q)
      if (lanes[q] != goe::negligible(e[q], d1[q], d2[q])) {
        ++bad;
        ADD_FAILURE() << "e " << e[q] << " d1 " << d1[q] << " d2 " << d2[q];
      }
  }
  EXPECT_EQ(bad, 0);
}

// The same through the weights of a whole point (lanes or not) is in FastWeights.

std::vector<SolverCase> solver_cases() {
  std::vector<SolverCase> cases;
  for (int n : {1, 2, 3, 15, 16, 17, 33, 100, 201}) cases.push_back({"goe", kGoe, n});
  for (int n : {1, 5, 40}) {
    cases.push_back({"diagonal", kDiagonal, n});
    cases.push_back({"zero", kZero, n});
    cases.push_back({"toeplitz", kToeplitz, n});
    cases.push_back({"clustered", kClustered, n});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FastSolver, ::testing::ValuesIn(solver_cases()), solver_case_name);

// Whole outer points through both engines: wstore, wsd, pmean, pvar and dseed, for
// thread counts 1, 2 and 3, under both draw rules and with skip_diag.
struct EngineCase {
  int nn, nstep, gauss, skip;
};

void PrintTo(const EngineCase& c, std::ostream* os) {
  *os << "nn=" << c.nn << " nstep=" << c.nstep << " gauss=" << c.gauss << " skip=" << c.skip;
}

class FastWeights : public FastEngine, public ::testing::WithParamInterface<EngineCase> {};

// Shares a group out as three processes would: shares 1 and 2 are computed, copied out
// and their rows then overwritten by another group's realisations (what a remote
// process leaves here: nothing); share 0 is computed in place; then shares 1 and 2 are
// taken back in.
class ThreeWay : public goe::GroupRunner {
 public:
  void compute_group(goe::FastRun& run, const goe::RealisationGroup& g) override {
    const int ranks = 3;
    std::vector<float> rows((size_t)g.total * g.nn);
    std::vector<int> holds(g.total);
    goe::RealisationGroup other = g;
    other.start = g.start == 1u ? 2u : 1u;
    auto lo = [&](int s) { return (int)((long long)g.total * s / ranks); };
    for (int s = 1; s < ranks; ++s) {
      run.compute_realisations(g, lo(s), lo(s + 1));
      for (int r = lo(s); r < lo(s + 1); ++r) {
        std::copy(run.sd_row_of(r), run.sd_row_of(r) + g.nn, rows.begin() + (size_t)r * g.nn);
        holds[r] = run.hold_of(r);
      }
      run.compute_realisations(other, lo(s), lo(s + 1));
    }
    run.compute_realisations(g, lo(0), lo(1));
    for (int r = lo(1); r < g.total; ++r)
      run.adopt_realisation(g, r, rows.data() + (size_t)r * g.nn, holds[r]);
  }
};

// The settings of a run of order nn with nstep realisations, the draw rule `gauss` (the
// rest of the switches 0), the inner mesh -2, -1.5, ... (ny points) and `pause`.
goe::EngineSettings settings_with(int nn, int nstep, int gauss, int skip,
                                  const goe::OperatorPause& pause, int ny = 9) {
  goe::EngineSettings s;
  s.nn = nn;
  s.nstep = nstep;
  s.switches.gauss_draw = gauss;
  s.skip_diag = skip;
  s.ny = ny;
  s.y_low = -2.0f;
  s.y_step = 0.5f;
  s.pause = pause;
  return s;
}

TEST_P(FastWeights, SameWeightsAndMeans) {
  const EngineCase c = GetParam();
  goe::contr.gauss_draw = c.gauss;
  // Low enough that realisations pause (and are resumed) on the way.
  int pauses = 0;
  const goe::OperatorPause pause{2, [&pauses] { return ++pauses, true; }};
  goe::WeightDump no_dump("fort.12", false, false);
  // The points x = -1, -0.5, 0 as the driver forms them.
  const std::vector<goe::ScanPoint> points = goe::scan_points(-1.0f, 0.5f, 3);
  float vs[3];
  for (int o = 0; o < 3; ++o) vs[o] = points[o].at.v;
  const int ny = 9;
  // Reference: three outer points one after another.
  std::vector<float> ref_w, ref_wsd, ref_mean, ref_var;
  std::vector<double> ref_seed;
  std::fill(goe::wsd, goe::wsd + NMAX, 0.0f);
  for (float v : vs) {
    ASSERT_EQ(goe::weights_reference(c.nn, c.nstep, v, c.skip, goe::wstore, &no_dump, pause),
              goe::WeightsStatus::done);
    goe::inner_scan_reference(c.nn, c.nstep, ny, -2.0f, 0.5f, goe::wstore, goe::pmean, goe::pvar);
    for (int k = 1; k <= c.nstep; ++k)
      for (int i = 1; i <= c.nn; ++i) ref_w.push_back(goe::wstore[at(k, i)]);
    ref_wsd.insert(ref_wsd.end(), goe::wsd, goe::wsd + c.nn);
    ref_mean.insert(ref_mean.end(), goe::pmean, goe::pmean + ny);
    ref_var.insert(ref_var.end(), goe::pvar, goe::pvar + ny);
    ref_seed.push_back(goe::dseed);
  }
  const int ref_pauses = pauses;
  if (c.skip == 0 && c.nn > 2) {
    EXPECT_GT(ref_pauses, 0);
  }
  // Runs 6 to 8 share every group out as three processes would.
  for (int run = 0; run < 9; ++run) {
    const int threads = 1 + run % 3;
    ThreeWay three_way;
    goe::FastRun fast(settings_with(c.nn, c.nstep, c.gauss, c.skip, pause, ny),
                      run >= 6 ? &three_way : nullptr);
#if defined(_OPENMP)
    omp_set_num_threads(threads);
#endif
    goe::dseed = goe::kSeedStart;
    std::fill(goe::wsd, goe::wsd + NMAX, 0.0f);
    pauses = 0;
    // With the plan of this scan (points computed together), then with a plan that
    // does not fit (point by point).
    if (run < 3 || run >= 6)
      fast.plan(points);
    else
      fast.plan(goe::scan_points(3.0f, 0.5f, 3));
    size_t w = 0;
    for (int o = 0; o < 3; ++o) {
      ASSERT_EQ(fast.weights(o, points[o], goe::wstore, &no_dump).status, goe::WeightsStatus::done);
      fast.inner_scan(goe::wstore, {goe::pmean, goe::pvar, nullptr});
      int bad = 0;
      for (int k = 1; k <= c.nstep; ++k)
        for (int i = 1; i <= c.nn; ++i) bad += !same_bits(goe::wstore[at(k, i)], ref_w[w++]);
      for (int i = 0; i < c.nn; ++i) bad += !same_bits(goe::wsd[i], ref_wsd[o * c.nn + i]);
      for (int j = 0; j < ny; ++j)
        bad += !same_bits(goe::pmean[j], ref_mean[o * ny + j]) +
               !same_bits(goe::pvar[j], ref_var[o * ny + j]);
      EXPECT_EQ(bad, 0) << "run " << run << " threads " << threads << " point " << o;
      EXPECT_EQ(goe::dseed, ref_seed[o]);
    }
    EXPECT_EQ(pauses, ref_pauses) << "run " << run;
  }
#if defined(_OPENMP)
  omp_set_num_threads(omp_get_num_procs());
#endif
}

INSTANTIATE_TEST_SUITE_P(Points, FastWeights,
                         ::testing::Values(EngineCase{1, 3, 1, 0}, EngineCase{2, 5, 0, 0},
                                           EngineCase{17, 7, 1, 0}, EngineCase{40, 33, 0, 0},
                                           EngineCase{40, 33, 1, 1}),
                         [](const ::testing::TestParamInfo<EngineCase>& case_info) {
                           const EngineCase& c = case_info.param;
                           return "nn" + std::to_string(c.nn) + "_nstep" + std::to_string(c.nstep) +
                                  "_g" + std::to_string(c.gauss) + "_skip" + std::to_string(c.skip);
                         });

// An operator who declines a pause stops both engines at the same realisation, after
// the same earlier records, and the run is told so (no process ends in the core).
// Guards against the fast engine recording the declined realisation, recording past it,
// or asking again after the decline.
TEST_F(FastEngine, DeclinedPauseStopsBothEnginesAlike) {
  const int nn = 30, nstep = 6, decline_at = 3;
  int asked = 0;
  const goe::OperatorPause pause{2, [&asked] { return ++asked < decline_at; }};
  goe::WeightDump no_dump("fort.12", false, false);
  const goe::ScanPoint point = goe::scan_points(0.0f, 1.0f, 1)[0];
  const float v = point.at.v;
  auto stamp = [] { std::fill(goe::wstore, goe::wstore + nstep * NMAX, -1.0f); };

  stamp();
  ASSERT_EQ(goe::weights_reference(nn, nstep, v, 0, goe::wstore, &no_dump, pause),
            goe::WeightsStatus::declined);
  EXPECT_EQ(asked, decline_at);
  const std::vector<float> ref_w(goe::wstore, goe::wstore + nstep * NMAX);
  const double ref_seed = goe::dseed;
  int recorded = 0;  // realisations written before the declined one
  while (recorded < nstep && ref_w[at(recorded + 1, 1)] != -1.0f) ++recorded;
  EXPECT_LT(recorded, nstep);

  goe::dseed = goe::kSeedStart;
  asked = 0;
  stamp();
  goe::FastRun fast(settings_with(nn, nstep, 0, 0, pause));
  EXPECT_EQ(fast.weights(-1, point, goe::wstore, &no_dump).status, goe::WeightsStatus::declined);
  EXPECT_EQ(asked, decline_at);
  int bad = 0;
  for (int i = 0; i < nstep * NMAX; ++i) bad += !same_bits(goe::wstore[i], ref_w[i]);
  EXPECT_EQ(bad, 0) << "records before the declined realisation";
  EXPECT_EQ(goe::dseed, ref_seed);
}

// Runs of orders that grow, shrink and grow again, one after another in one process:
// the same weights as the reference. Guards against a working block sized for NMAX or
// kept from an earlier run's order.
TEST_F(FastEngine, WorkSpaceFollowsTheOrder) {
  const int nstep = 5;
  goe::WeightDump no_dump("fort.12", false, false);
  const goe::ScanPoint point = goe::scan_points(-0.5f, 1.0f, 1)[0];
  const float v = point.at.v;
  goe::contr.gauss_draw = 1;
  auto records = [&](int nn) {
    std::vector<float> w;
    for (int k = 1; k <= nstep; ++k)
      for (int i = 1; i <= nn; ++i) w.push_back(goe::wstore[at(k, i)]);
    return w;
  };
  for (int nn : {12, 70, 20, 150}) {
    goe::dseed = goe::kSeedStart;
    ASSERT_EQ(goe::weights_reference(nn, nstep, v, 0, goe::wstore, &no_dump, goe::OperatorPause{}),
              goe::WeightsStatus::done);
    const std::vector<float> ref_w = records(nn);
    goe::dseed = goe::kSeedStart;
    std::fill(goe::wstore, goe::wstore + goe::NTRY * NMAX, -1.0f);
    goe::FastRun fast(settings_with(nn, nstep, 1, 0, goe::OperatorPause{}));
    ASSERT_EQ(fast.weights(-1, point, goe::wstore, &no_dump).status, goe::WeightsStatus::done);
    const std::vector<float> fast_w = records(nn);
    int bad = 0;
    for (size_t j = 0; j < ref_w.size(); ++j) bad += !same_bits(fast_w[j], ref_w[j]);
    EXPECT_EQ(bad, 0) << "nn " << nn;
  }
}

// Points of the groups of a planned scan: {first point of the group, nstep, points}.
// Guards against a first group of more than one point (the progress line's first
// estimate then charges a whole group's work to one point), against groups that
// outgrow the points recorded before them, and against a group overflowing the store.
struct GroupCase {
  int ix, nstep, points;
};

TEST(GroupPoints, GrowFromOnePointUpToTheStore) {
  const GroupCase cases[] = {{0, 100, 1},   {1, 100, 1},     {2, 100, 2},   {7, 100, 7},
                             {10, 100, 10}, {11, 100, 10},   {90, 100, 10}, {500, 2, 500},
                             {501, 2, 500}, {0, 1000, 1},    {5, 1000, 1},  {3, 1, 3},
                             {999, 1, 999}, {5000, 1, 1000}, {0, 1, 1}};
  for (const GroupCase& c : cases)
    EXPECT_EQ(goe::group_points(c.ix, c.nstep), c.points)
        << "point " << c.ix << ", nstep " << c.nstep;
}

}  // namespace
