// The exact engine and the ensemble engine write tables of the same ensemble, end to end
// through goe_pout: fort.13 of the default engine (the model's single-precision matrix,
// diagonalised) against fort.13 of `--engine ensemble` on the same deck, at nn = 51 and
// 201 (1000 by hand), for both coupling modes and both ND scales, with a KS test of the
// weights both dump; and the same test rejects an ensemble run whose Gamma_down is 5 %
// off.
//
// Units. The cells of one x row share their realisations along y, so a row is one unit:
//   T^2 = d^T (C_a/n_a + C_b/n_b + U + E)^-1 d  ~ chi^2 with as many degrees as cells,
// d the difference of the two tables' <P> = 10^(fort.13), C the covariance of P across
// the row's inner points, U the rounding of fort.13's printing (below), E what the
// weights' sums add where they are not 1 (judge_row). The rows of all four cases of one
// order add up to one chi^2, whose p must pass 1e-3; every cell's own |z| must stay
// below 4.5. That needs the rows to be independent:
//  - The exact engine draws one generator stream for the whole run, never reseeded:
//    outer point ix takes realisations ix nstep .. (ix + 1) nstep - 1 of it. Every run
//    starts the stream afresh, so two decks would draw the same deviates (under other
//    switches: other matrices of the same deviates, strongly correlated). Each case's
//    deck therefore begins with burn-in rows, as many as the cases before it compare,
//    and the rows it compares take a stretch of the stream no other case takes (all
//    within one period of the generator: the run's generator warning is a failure).
//    The two orders start the same stream, so each order is judged on its own.
//  - The ensemble engine: runs of a single outer point, each with a seed of its own.
// The covariance C: fort.12 holds the weights of a run's last outer point only. An
// exact row's P_k come from a run of that x alone: the first nstep realisations of the
// stream, of the same distribution as the table run's row but other realisations (the
// same ones for the first case's first row): the exact engine's own covariance,
// estimated apart from the mean it goes with. An ensemble row's P_k come from the first
// of the runs whose fort.13 values make its mean.
// Printing: fort.13 writes log10 <P> with 5 decimals; its rounding (printing_variance)
// is added to both sides, as both tables are read from fort.13.
// Cells whose exact <P> lies within 1e-3 of 1 are left out: the exact engine's float
// weights do not sum to 1 there (it writes <P> up to 1.00007), a bias of the model's
// arithmetic, not of its ensemble.
// The KS test: the largest weight of each realisation (independent units), per row,
// one test per row, Bonferroni over the rows of the order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "goe_pout_outputs.h"
#include "run_program.h"
#include "test_statistics.h"

namespace goe::ensemble {
namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

// The rows compared: x = log10(Gamma_down/D) = -1.5 .. 2.5 (weak mixing up to a strength
// spread far beyond the ND band of order 51), inner points y = log10(Gamma_S/Gamma_N) =
// -2 .. 2 (decay out likely to rare).
constexpr double kXLow = -1.5, kXStep = 1.0;
constexpr int kRows = 5;
constexpr double kYLow = -2.0, kYHigh = 2.0, kYStep = 1.0;
constexpr int kNy = 5;

struct Switches {
  int fixed_coupling, alt_scale;
};
const Switches kCases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// One engine's view of one x row.
struct Row {
  std::vector<double> mean;      // <P> per inner point, from fort.13
  std::vector<double> rounding;  // the variance of fort.13's printing of <P>
  int realisations = 0;          // behind the mean
  std::vector<double> p;         // P_k(y_j) of the realisations fort.12 holds, p[k ny + j]
  std::vector<double> wmax;      // the largest SD weight of each of them
  std::vector<double> excess;    // the mean of P_k(y_j) - P_k(y_j) of weights scaled to sum 1
};

double row_x(int r) { return kXLow + r * kXStep; }

DeckNumbers deck_of(int nn, int nstep, const Switches& s, double x_low, double x_high, int dump) {
  DeckNumbers d;
  d.nstep = nstep;
  d.nn = nn;
  d.x_low = x_low;
  d.x_high = x_high;
  d.x_step = kXStep;
  d.y_low = kYLow;
  d.y_high = kYHigh;
  d.y_step = kYStep;
  d.dump_weights = dump;
  d.alt_scale = s.alt_scale;
  d.fixed_coupling = s.fixed_coupling;
  return d;
}

// Runs goe_pout on `deck` in `box`; the test fails on an error or a generator warning
// (realisations that repeat earlier draws are not independent).
void run_pout(const Sandbox& box, const std::vector<std::string>& args, const DeckNumbers& deck) {
  const RunResult r = box.run_with_args("goe_pout", args, deck_text(deck));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(r.err.find("generator warning"), std::string::npos) << r.err;
}

// The rows of fort.13 from `first` on, as <P> and its printing variance.
void read_means(const Sandbox& box, int first, std::vector<Row>* rows) {
  const std::vector<std::vector<double>> logs = table_rows(box.read("fort.13"), kNy);
  ASSERT_EQ(logs.size(), (std::size_t)first + rows->size());
  for (std::size_t r = 0; r < rows->size(); ++r) {
    for (double log_p : logs[first + r]) {
      const double p = std::pow(10.0, log_p);
      (*rows)[r].mean.push_back(p);
      (*rows)[r].rounding.push_back(printing_variance(p));
    }
  }
}

// P_k at every inner point, the largest weight of each realisation of fort.12, and the
// part of the mean of P_k that the weights' sum, where it is not 1, adds.
void read_dump(const Sandbox& box, int nn, int nstep, Row* row) {
  const std::vector<std::vector<float>> records = dump_records(box.read("fort.12"), nn);
  ASSERT_EQ(records.size(), (std::size_t)nstep);
  row->excess.assign(kNy, 0.0);
  for (const std::vector<float>& w : records) {
    double sum = 0;
    for (float wi : w) sum += wi;
    std::vector<float> unit(w);
    for (float& wi : unit) wi = (float)(wi / sum);
    for (int j = 0; j < kNy; ++j) {
      const double r = std::pow(10.0, kYLow + j * kYStep);
      row->p.push_back(decay_probability_of(w, r));
      row->excess[j] += (row->p.back() - decay_probability_of(unit, r)) / nstep;
    }
    row->wmax.push_back(*std::max_element(w.begin(), w.end()));
  }
}

// The exact engine's rows of case `c`: the means from one run over c kRows burn-in rows
// and the kRows compared (a stretch of the stream of its own), the realisations of each
// row from a run of its x alone.
void exact_rows(int nn, int nstep, int c, std::vector<Row>* rows) {
  rows->assign(kRows, Row());
  const int burn_in = c * kRows;
  Sandbox table;
  run_pout(table, {}, deck_of(nn, nstep, kCases[c], row_x(-burn_in), row_x(kRows - 1), /*dump=*/0));
  read_means(table, burn_in, rows);
  for (int r = 0; r < kRows && !::testing::Test::HasFatalFailure(); ++r) {
    (*rows)[r].realisations = nstep;
    Sandbox one;
    run_pout(one, {}, deck_of(nn, nstep, kCases[c], row_x(r), row_x(r), /*dump=*/1));
    read_dump(one, nn, nstep, &(*rows)[r]);
  }
}

// The ensemble engine samples kEnsembleRuns runs of nstep realisations a row against the
// exact engine's one: a realisation costs it a seventh (nn 201) to a thirty-fifth (1000)
// of the exact engine's, and the variance of the difference falls from 2 to 1.25 times
// the exact side's alone (the chi^2 excess of a 5 % error grows by 1.6).
// A run takes at most 1000 realisations (NTRY), so a row is the pool of several runs.
constexpr int kEnsembleRuns = 4;

// The ensemble engine's rows of case `c`, x moved by `x_shift` (0 but for the wrong
// input): per row kEnsembleRuns runs of its x alone, each with a seed of its own, pooled:
// <P> the mean of their fort.13 values (and of their roundings). Only the first run dumps
// its weights, for the covariance and the KS sample: the engine recomputes the weights of
// a dump one realisation at a time, 4 to 13 times the run's cost at nn 51 to 201.
void ensemble_rows(int nn, int nstep, int c, double x_shift, std::vector<Row>* rows) {
  rows->assign(kRows, Row());
  for (int r = 0; r < kRows; ++r) {
    Row& row = (*rows)[r];
    row.mean.assign(kNy, 0.0);
    row.rounding.assign(kNy, 0.0);
    row.realisations = kEnsembleRuns * nstep;
    for (int run = 0; run < kEnsembleRuns; ++run) {
      Sandbox one;
      const int seed = ((nn * 10 + c) * 10 + r) * 10 + run;
      const double x = row_x(r) + x_shift;
      run_pout(one, {"--engine", "ensemble", "--seed", std::to_string(seed)},
               deck_of(nn, nstep, kCases[c], x, x, /*dump=*/run == 0));
      std::vector<Row> single(1);
      read_means(one, 0, &single);
      if (run == 0) read_dump(one, nn, nstep, &row);
      if (::testing::Test::HasFatalFailure()) return;
      for (int j = 0; j < kNy; ++j) {
        row.mean[j] += single[0].mean[j] / kEnsembleRuns;
        row.rounding[j] += single[0].rounding[j] / (kEnsembleRuns * kEnsembleRuns);
      }
    }
  }
}

struct Judgement {
  double chi2 = 0;
  int dof = 0;
  double max_z = 0;
  double ks_p_min = 1;
  int ks_tests = 0;
};

// The covariance of a row's mean <P> across its inner points: the sample covariance of
// the dumped realisations over the number of realisations behind the mean.
std::vector<double> covariance_of_the_mean(const Row& row) {
  std::vector<double> mean, cov;
  mean_and_its_covariance(row.p, kNy, &mean, &cov);
  const double dumped = (double)row.p.size() / kNy;
  for (double& c : cov) c *= dumped / row.realisations;
  return cov;
}

// Adds row a (exact) against row b (ensemble) to *out: T^2 over the cells whose exact
// <P> is below 1 - 1e-3, each cell's z, the KS test of the largest weights. Beside the
// sampling and the printing, each side's excess (the part of <P> its weights' sum, where
// it is not 1, adds) enters as a systematic error common to the row, excess excess^T.
// It grows with nn and with x for the exact engine: at x = 2.5 its float weights sum to
// 1 + 1.3e-5 at nn = 201 and 1 + 2.8e-5 at 1000 in every realisation (below 2e-6 at
// nn = 51), which lifts the row's <P> by as much, up to a standard error, along a
// direction of the row in which its cells hardly vary apart (at nn = 1000 one such
// row's T^2 fell from 10.2 to 1.6 on 3 cells with the term; nn = 201 in all from 114.1
// to 96.3 on 93). A difference made of the excess alone then counts below 1 in T^2;
// a difference C-orthogonal to it is judged as before.
void judge_row(const Row& a, const Row& b, Judgement* out) {
  std::vector<double> ca = covariance_of_the_mean(a), cb = covariance_of_the_mean(b);
  std::vector<int> cells;
  for (int j = 0; j < kNy; ++j)
    if (a.mean[j] < 1.0 - 1e-3) cells.push_back(j);
  const int n = (int)cells.size();
  std::vector<double> c((std::size_t)n * n), d(n);
  for (int i = 0; i < n; ++i) {
    const int ji = cells[i];
    d[i] = a.mean[ji] - b.mean[ji];
    for (int k = 0; k < n; ++k) {
      const int jk = cells[k];
      c[i * n + k] = ca[ji * kNy + jk] + cb[ji * kNy + jk] + a.excess[ji] * a.excess[jk] +
                     b.excess[ji] * b.excess[jk];
    }
    c[i * n + i] += a.rounding[ji] + b.rounding[ji];
    const double z = d[i] / std::sqrt(c[i * n + i]);
    if (std::getenv("ENSEMBLE_TEST_VERBOSE"))
      std::printf("  y %+.1f: exact <P> %.6f ensemble %.6f z %+.2f\n", kYLow + ji * kYStep,
                  a.mean[ji], b.mean[ji], z);
    out->max_z = std::max(out->max_z, std::fabs(z));
  }
  if (n > 0) out->chi2 += inverse_quadratic_form(c, d);
  out->dof += n;
  out->ks_p_min = std::min(out->ks_p_min, ks_two_sample_p(a.wmax, b.wmax));
  ++out->ks_tests;
}

// The exact engine against the ensemble engine (its x moved by x_shift) over the rows of
// the given cases at order nn, nstep realisations a row on the exact side.
Judgement compare(int nn, int nstep, const std::vector<int>& cases, double x_shift) {
  Judgement all;
  for (int c : cases) {
    std::vector<Row> exact, ensemble;
    exact_rows(nn, nstep, c, &exact);
    if (!::testing::Test::HasFatalFailure()) ensemble_rows(nn, nstep, c, x_shift, &ensemble);
    if (::testing::Test::HasFatalFailure()) return all;
    Judgement one;
    for (int r = 0; r < kRows; ++r) {
      if (std::getenv("ENSEMBLE_TEST_VERBOSE")) std::printf(" x %+.1f\n", row_x(r) + x_shift);
      judge_row(exact[r], ensemble[r], &one);
    }
    std::printf("nn %d fixed %d alt %d: chi2 %.1f / %d, max |z| %.2f, KS p min %.3f\n", nn,
                kCases[c].fixed_coupling, kCases[c].alt_scale, one.chi2, one.dof, one.max_z,
                one.ks_p_min);
    all.chi2 += one.chi2;
    all.dof += one.dof;
    all.max_z = std::max(all.max_z, one.max_z);
    all.ks_p_min = std::min(all.ks_p_min, one.ks_p_min);
    all.ks_tests += one.ks_tests;
  }
  return all;
}

void expect_same_tables(int nn, int nstep) {
  const Judgement all = compare(nn, nstep, {0, 1, 2, 3}, 0.0);
  const double p = chi2_upper_p(all.chi2, all.dof);
  std::printf("nn %d, all: chi2 %.1f / %d, p %.3g, max |z| %.2f, KS p min %.3g of %d\n", nn,
              all.chi2, all.dof, p, all.max_z, all.ks_p_min, all.ks_tests);
  EXPECT_GT(p, 1e-3);
  EXPECT_LT(all.max_z, 4.5);
  EXPECT_GT(all.ks_p_min, 1e-3 / all.ks_tests);
}

TEST(SameTables, ExactAndEnsembleAgreeAtOrder51) { expect_same_tables(51, 1000); }
TEST(SameTables, ExactAndEnsembleAgreeAtOrder201) { expect_same_tables(201, 200); }

// Not a CTest: about 50 ms of a core per exact realisation (7 minutes in all); run it by
// hand. Its 4 cases reach realisation 2000 of the stream, within one period (2141 at
// nn = 1000).
TEST(SameTables, ExactAndEnsembleAgreeAtOrder1000) { expect_same_tables(1000, 100); }

// The test's power: the ensemble run on the x mesh shifted by log10(1.05) (Gamma_down
// 5 % too large) is rejected (chi^2 p < 1e-3 or a cell's |z| >= 4.5) with the first
// case and sample size of ExactAndEnsembleAgreeAtOrder51.
TEST(SameTables, RejectsGammaDownOffByFivePercent) {
  const Judgement j = compare(51, 1000, {0}, std::log10(1.05));
  const double p = chi2_upper_p(j.chi2, j.dof);
  std::printf("Gamma_down 5 %% off: chi2 %.1f / %d, p %.3g, max |z| %.2f\n", j.chi2, j.dof, p,
              j.max_z);
  EXPECT_TRUE(p < 1e-3 || j.max_z >= 4.5) << "a Gamma_down 5 % off was not seen";
}

}  // namespace
}  // namespace goe::ensemble
