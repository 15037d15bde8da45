// The cases of order 1000, the largest the model takes: seconds each for the
// straightforward solver, so they run in a test program of their own (label slow).
//   - the straightforward solver's residual and orthonormality ratios;
//   - goe_pout against the straightforward program on one realisation of order 1000,
//     on every kernel path built.
#include <gtest/gtest.h>

#include "deck_comparison.h"
#include "solver_ratio_checks.h"

namespace {

using namespace deck_comparison;

class SolverRatiosOrder1000 : public ::testing::TestWithParam<solver_ratios::SolverCase> {};
TEST_P(SolverRatiosOrder1000, ResidualAndOrthonormality) {
  solver_ratios::check_ratios(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Goe, SolverRatiosOrder1000,
                         ::testing::Values(solver_ratios::SolverCase{"goe", 1000}),
                         solver_ratios::case_name);

// One realisation: a few seconds for the reference.
INSTANTIATE_TEST_SUITE_P(Order1000, FastVersusReference,
                         ::testing::ValuesIn(on_every_path({DeckCase{
                             "nn_1000", "1 1000\n0 0 1\n-1 1 0.5\n0 1 0 1 0 0\n"}})),
                         case_name);

}  // namespace
