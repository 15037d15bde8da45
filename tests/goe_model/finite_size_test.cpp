// The finite-size limit of goe_pout: the criterion x_limit = log10(2 c nn/sqrt(nstep))
// with c = 1/2 and the order it asks for, the warning line for a deck, and goe_pout
// printing that line (and only that line) on standard error when its mesh goes beyond.
#include <gtest/gtest.h>

#include <string>

#include "deck.h"
#include "finite_size.h"
#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

// With c = 1/2, x_limit = log10(nn/sqrt(nstep)) and nn_needed = 10^x sqrt(nstep).
struct LimitCase {
  const char* name;
  int nn, nstep;
  double x_limit;  // by hand: log10(nn/sqrt(nstep))
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimits[] = {
    {"nn_100_one_realisation", 100, 1, 2.0},             // log10(100)
    {"nn_10_nstep_100", 10, 100, 0.0},                   // log10(10/10)
    {"nn_1000_nstep_1000", 1000, 1000, 1.5},             // log10(1000/10^1.5)
    {"nn_1_nstep_10000", 1, 10000, -2.0},                // log10(1/100)
    {"nn_201_nstep_100", 201, 100, 1.3031960574204888},  // log10(20.1) = 1 + log10(2.01)
    {"nn_8_nstep_2", 8, 2, 0.75257498915995302},         // log10(4 sqrt(2)) = 2.5 log10(2)
};

class FiniteSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FiniteSizeLimit, IsLog10OfNnOverRootNstep) {
  const LimitCase& c = GetParam();
  EXPECT_NEAR(goe::finite_size_x_limit(c.nn, c.nstep), c.x_limit, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiniteSizeLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The order asked for: 10^x sqrt(nstep), rounded up to a whole order.
TEST(FiniteSizeNeeded, IsTenToXTimesRootNstepRoundedUp) {
  EXPECT_EQ(goe::finite_size_nn_needed(2.0, 16), 400.0);     // 100 * 4
  EXPECT_EQ(goe::finite_size_nn_needed(3.0, 100), 10000.0);  // 1000 * 10
  EXPECT_EQ(goe::finite_size_nn_needed(2.5, 1), 317.0);      // 316.23 rounded up
  EXPECT_EQ(goe::finite_size_nn_needed(2.0, 2), 142.0);      // 141.42 rounded up
}

goe::Deck deck_of(int nstep, int nn, float x_low, float x_high, float x_step) {
  goe::Deck d;
  d.nstep = nstep;
  d.nn = nn;
  d.gdown_low = x_low;
  d.gdown_high = x_high;
  d.gdown_step = x_step;
  d.g2g1_low = 0;
  d.g2g1_high = 0;
  d.g2g1_step = 1;
  return d;
}

const char kWarning201[] =
    "goe_pout: finite-size warning: nn = 201 biases <P> beyond the statistical error of "
    "nstep = 100 for x = log10(Gamma_down/D) > 1.30; the mesh reaches 3.00; nn >= 10000 "
    "would cover it (this build takes nn up to NMAX = 1000)\n";

struct WarningCase {
  const char* name;
  goe::Deck deck;
  std::string line;  // "" when the mesh stays inside x_limit
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

const WarningCase kWarnings[] = {
    // x_limit 1.30, highest point 3: an order beyond the build's limit is named so.
    {"beyond_nmax", deck_of(100, 201, 0, 3, 1), kWarning201},
    {"inside", deck_of(100, 201, -1, 1.25, 0.25), ""},
    // x_limit exactly 2 (nn 100, one realisation): a point at the limit is inside.
    {"at_the_limit", deck_of(1, 100, 0, 2, 1), ""},
    {"one_step_beyond",
     deck_of(1, 100, 0, 3, 1),
     "goe_pout: finite-size warning: nn = 100 biases <P> beyond the statistical error of "
     "nstep = 1 for x = log10(Gamma_down/D) > 2.00; the mesh reaches 3.00; nn >= 1000 would "
     "cover it\n"},
    // Guards against taking the last point of the walk for the highest: a downward mesh
    // from 3 starts beyond the limit.
    {"downward_mesh",
     deck_of(1, 100, 3, 0, -1),
     "goe_pout: finite-size warning: nn = 100 biases <P> beyond the statistical error of "
     "nstep = 1 for x = log10(Gamma_down/D) > 2.00; the mesh reaches 3.00; nn >= 1000 would "
     "cover it\n"},
    // Guards against the high end of the deck in place of the points walked: 0, 1.5 with
    // high = 2.9 reaches 1.5 only, inside the limit 2.
    {"high_end_not_reached", deck_of(1, 100, 0, 2.9f, 1.5f), ""},
};

class FiniteSizeWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(FiniteSizeWarning, LineOnlyBeyondTheLimit) {
  EXPECT_EQ(goe::finite_size_warning(GetParam().deck), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiniteSizeWarning, ::testing::ValuesIn(kWarnings),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// goe_pout end to end: nn = 8 and nstep = 2 give x_limit = log10(4 sqrt 2) = 0.75 and,
// for x = 2, nn >= ceil(100 sqrt 2) = 142.
struct RunCase {
  const char* name;
  const char* deck;
  int status;
  const char* out;  // standard output
  const char* err;  // standard error, whole
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase kRuns[] = {
    {"beyond", "2 8\n1 2 1\n0 0 1\n0 0 0 1 0 0\n", 0, "  nstep =  2 nn =  8\n",
     "goe_pout: finite-size warning: nn = 8 biases <P> beyond the statistical error of "
     "nstep = 2 for x = log10(Gamma_down/D) > 0.75; the mesh reaches 2.00; nn >= 142 would "
     "cover it\n"},
    {"inside", "2 8\n-1 0.5 0.5\n0 0 1\n0 0 0 1 0 0\n", 0, "  nstep =  2 nn =  8\n", ""},
    // Guards the order of the checks: a deck that stops at a limit says nothing of its
    // finite size, however far its outer mesh goes.
    {"stopped_at_inner_limit", "2 8\n1 2 1\n-1 1 0.001\n0 0 0 1 0 0\n", 1,
     "  nstep =  2 nn =  8\n Input mesh data (g2g1) exceeds the limit, stop!\n", ""},
};

class FiniteSizeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(FiniteSizeRun, StandardErrorCarriesTheLineOnlyBeyond) {
  const RunCase& c = GetParam();
  Sandbox box;
  const RunResult r = box.run("goe_pout", c.deck);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(box.exists("fort.13"), c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiniteSizeRun, ::testing::ValuesIn(kRuns),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
