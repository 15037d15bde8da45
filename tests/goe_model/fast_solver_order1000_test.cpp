// The fast solver against the straightforward one at order 1000, the largest the model
// takes (seconds for the straightforward solver): a test program of its own, built with
// the production library and once per fixed kernel path (label slow).
#include <gtest/gtest.h>

#include "fast_solver_checks.h"

namespace {

using namespace fast_solver_checks;

INSTANTIATE_TEST_SUITE_P(Order1000, FastSolver, ::testing::Values(SolverCase{"goe", kGoe, 1000}),
                         solver_case_name);

}  // namespace
