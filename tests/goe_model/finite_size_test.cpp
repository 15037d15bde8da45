// The finite-size limit of goe_pout: the criterion x_limit = log10(2 nn/((1 + 10^y)
// sqrt(nstep))) and the order it asks for, the warning line for a deck, and goe_pout
// printing that line (and only that line) on standard error when its mesh goes beyond.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "deck.h"
#include "finite_size.h"
#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

// x_limit = log10(2 nn/((1 + 10^y) sqrt(nstep))), by hand.
struct LimitCase {
  const char* name;
  int nn, nstep;
  double y, x_limit;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimits[] = {
    {"nn_100_one_realisation", 100, 1, 0.0, 2.0},    // log10(200/2)
    {"nn_10_nstep_100", 10, 100, 0.0, 0.0},          // log10(20/(2 * 10))
    {"nn_1000_nstep_1000", 1000, 1000, 0.0, 1.5},    // log10(2000/(2 * 10^1.5))
    {"nn_201_nstep_100", 201, 100, 0.0, 1.3031961},  // log10(20.1) = 1 + log10(2.01)
    {"ratio_10", 101, 400, 1.0, -0.0370707},         // log10(202/(11 * 20)) = log10(0.918182)
    // log10(402) - (3.5 + log10(1 + 10^-3.5)) - 1 = 2.6042261 - 3.5001373 - 1
    {"ratio_10_to_3.5", 201, 100, 3.5, -1.8959112},
    {"ratio_negligible", 100, 1, -30.0, 2.30103},  // log10(200)
    // Guards against 10^y overflowing to an infinite limit: log10(200) - 400.
    {"ratio_beyond_double", 100, 1, 400.0, -397.69897},
};

class FiniteSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FiniteSizeLimit, MatchesTheCriterion) {
  const LimitCase& c = GetParam();
  EXPECT_NEAR(goe::finite_size_x_limit(c.nn, c.nstep, c.y), c.x_limit, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiniteSizeLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& case_info) {
                           std::string name = case_info.param.name;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// The order asked for: 10^x (1 + 10^y) sqrt(nstep)/2, and its log10.
TEST(FiniteSizeNeeded, IsTheInverseOfTheLimit) {
  EXPECT_EQ(goe::finite_size_nn_needed(2.0, 16, 0.0), 400.0);                   // 100 * 2 * 4/2
  EXPECT_EQ(goe::finite_size_nn_needed(3.0, 100, 0.0), 10000.0);                // 1000 * 2 * 10/2
  EXPECT_EQ(goe::finite_size_nn_needed(1.0, 4, 1.0), 110.0);                    // 10 * 11 * 2/2
  EXPECT_NEAR(goe::finite_size_log10_nn_needed(1.0, 4, 1.0), 2.0413927, 1e-6);  // log10(110)
  // 5 + 3.5001373 + 1 - 0.30103: finite where 10^y passes double.
  EXPECT_NEAR(goe::finite_size_log10_nn_needed(5.0, 100, 3.5), 9.1991073, 1e-6);
  EXPECT_NEAR(goe::finite_size_log10_nn_needed(0.0, 1, 400.0), 399.69897, 1e-5);
}

goe::Deck deck_of(int nstep, int nn, float x_low, float x_high, float x_step, float y_low = 0,
                  float y_high = 0, float y_step = 1) {
  goe::Deck d;
  d.nstep = nstep;
  d.nn = nn;
  d.gdown_low = x_low;
  d.gdown_high = x_high;
  d.gdown_step = x_step;
  d.g2g1_low = y_low;
  d.g2g1_high = y_high;
  d.g2g1_step = y_step;
  return d;
}

// The line for nstep realisations of order nn, limit and reach as printed.
std::string warning(const char* nn, const char* nstep, const char* limit, const char* y,
                    const char* reach, const char* needed, bool beyond_nmax) {
  return std::string("goe_pout: finite-size warning: nn = ") + nn +
         " biases <P> beyond the statistical error of nstep = " + nstep +
         " for x = log10(Gamma_down/D) > " + limit + " at y = log10(Gamma_S/Gamma_N) = " + y +
         " (further at lower y); the mesh reaches " + reach + "; nn >= " + needed +
         " would cover it" + (beyond_nmax ? " (this build takes nn up to NMAX = 1000)" : "") + "\n";
}

struct WarningCase {
  const char* name;
  goe::Deck deck;
  std::string line;  // "" when the mesh stays inside x_limit
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// With y = 0 (the default inner mesh of deck_of), 1 + 10^y = 2.
const WarningCase kWarnings[] = {
    // x_limit log10(402/20) = 1.30; for x = 3, 1000 * 2 * 10/2: beyond the build's limit.
    {"beyond_nmax", deck_of(100, 201, 0, 3, 1),
     warning("201", "100", "1.30", "0.00", "3.00", "10000", true)},
    {"inside", deck_of(100, 201, -1, 1.25, 0.25), ""},
    // x_limit exactly 2 (nn 100, one realisation): a point at the limit is inside.
    {"at_the_limit", deck_of(1, 100, 0, 2, 1), ""},
    {"one_step_beyond", deck_of(1, 100, 0, 3, 1),
     warning("100", "1", "2.00", "0.00", "3.00", "1000", false)},
    // Guards against taking the last point of the walk for the highest: a downward mesh
    // from 3 starts beyond the limit.
    {"downward_mesh", deck_of(1, 100, 3, 0, -1),
     warning("100", "1", "2.00", "0.00", "3.00", "1000", false)},
    // Guards against the high end of the deck in place of the points walked: 0, 1.5 with
    // high = 2.9 reaches 1.5 only, inside the limit 2.
    {"high_end_not_reached", deck_of(1, 100, 0, 2.9f, 1.5f), ""},
    // The highest y sets the limit: at y = 2, log10(200/101) = 0.30, where y = -1 would
    // give 2.26; for x = 1, 10 * 101/2 = 505. Upward and downward inner meshes.
    {"highest_y_upward", deck_of(1, 100, 0, 1, 1, -1, 2, 1),
     warning("100", "1", "0.30", "2.00", "1.00", "505", false)},
    {"highest_y_downward", deck_of(1, 100, 0, 1, 1, 2, -1, -1),
     warning("100", "1", "0.30", "2.00", "1.00", "505", false)},
    // The example deck's corner: x_limit -1.90 at y = 3.5; the order needed,
    // 10^5 * 3163.3 * 10/2 = 1.58e9, as a power of ten (log10 9.199).
    {"order_as_power", deck_of(100, 201, 0, 5, 5, 0, 3.5f, 3.5f),
     warning("201", "100", "-1.90", "3.50", "5.00", "10^9.2", true)},
};

class FiniteSizeWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(FiniteSizeWarning, LineOnlyBeyondTheLimit) {
  EXPECT_EQ(goe::finite_size_warning(GetParam().deck), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiniteSizeWarning, ::testing::ValuesIn(kWarnings),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The first line of the table after the warning, for highest outer point `reach`.
std::string table_head(const char* reach) {
  return std::string(
             "goe_pout: finite-size warning:        y  x_limit  nn whose x_limit passes "
             "x = ") +
         reach + " (the highest outer point)\n";
}

// A row of the table: y, x_limit and the order column.
std::string table_row(const char* y, const char* limit, const char* order) {
  char line[160];
  std::snprintf(line, sizeof line, "goe_pout: finite-size warning: %8s %8s  %s\n", y, limit, order);
  return line;
}

struct TableCase {
  const char* name;
  goe::Deck deck;
  int max_order;
  std::string table;  // "" when there is no warning
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// nn = 100, nstep = 1, x up to 3: x_limit = log10(200/(1 + 10^y)) = 2.26, 2.00, 1.26, 0.30
// at y = -1, 0, 1, 2, and the order for x = 3 is 10^3 (1 + 10^y)/2 = 550, 1000, 5500, 50500.
// With x up to 2.1 (2.0999999 in float) y = -1 is covered and y = 0 asks for
// ceil(10^2.0999999) = 126. The example deck (nn 201, nstep 100, x up to 5, y -3.5 .. 3.5 in
// 71 points) shows every tenth point: log10(40.2/(1 + 10^y)); 5 10^5 (1 + 10^y) > 1000.
const TableCase kTables[] = {
    {"engine_limit_between_rows", deck_of(1, 100, 0, 3, 1, -1, 2, 1), 1000,
     table_head("3.00") + table_row("-1.00", "2.26", "550") + table_row("0.00", "2.00", "1000") +
         table_row("1.00", "1.26", "none up to 1000 (the engine's largest nn)") +
         table_row("2.00", "0.30", "none up to 1000 (the engine's largest nn)")},
    {"smaller_engine", deck_of(1, 100, 0, 3, 1, -1, 0, 1), 999,
     table_head("3.00") + table_row("-1.00", "2.26", "550") +
         table_row("0.00", "2.00", "none up to 999 (the engine's largest nn)")},
    {"covered_row", deck_of(1, 100, 0, 2.1f, 2.1f, -1, 0, 1), 1000,
     table_head("2.10") + table_row("-1.00", "2.26", "covered by nn = 100") +
         table_row("0.00", "2.00", "126")},
    {"no_warning_no_table", deck_of(1, 100, 0, 2, 1, -1, 0, 1), 1000, ""},
    {"example_deck", deck_of(100, 201, -5, 5, 0.1f, -3.5f, 3.5f, 0.1f), 1000,
     [] {
       std::string t = table_head("5.00");
       const char* rows[8][2] = {{"-3.50", "1.60"}, {"-2.50", "1.60"}, {"-1.50", "1.59"},
                                 {"-0.50", "1.48"}, {"0.50", "0.98"},  {"1.50", "0.09"},
                                 {"2.50", "-0.90"}, {"3.50", "-1.90"}};
       for (const auto& r : rows)
         t += table_row(r[0], r[1], "none up to 1000 (the engine's largest nn)");
       return t;
     }()},
};

class FiniteSizeTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(FiniteSizeTable, LimitPerInnerPointAndTheOrderThatCoversIt) {
  EXPECT_EQ(goe::finite_size_table(GetParam().deck, GetParam().max_order), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(Cases, FiniteSizeTable, ::testing::ValuesIn(kTables),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// goe_pout end to end: nn = 8, nstep = 2 and y = 0 give x_limit = log10(16/(2 sqrt 2))
// = log10(4 sqrt 2) = 0.75 and, for x = 2, nn >= ceil(100 * 2 * sqrt(2)/2) = 142.
struct RunCase {
  const char* name;
  const char* deck;
  int status;
  const char* out;  // standard output
  std::string err;  // standard error, whole
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase kRuns[] = {
    {"beyond", "2 8\n1 2 1\n0 0 1\n0 0 0 1 0 0\n", 0, "  nstep =  2 nn =  8\n",
     warning("8", "2", "0.75", "0.00", "2.00", "142", false) + table_head("2.00") +
         "goe_pout: finite-size warning:     0.00     0.75  142\n"},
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
