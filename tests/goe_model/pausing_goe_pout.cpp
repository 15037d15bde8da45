// goe_pout with the operator pause made frequent and scripted, for the tests of runs
// over several ranks: the sweep limit is 2 (many realisations pause), and pause k prints
// "pause k" on standard error and resumes, or declines from pause GOE_TEST_DECLINE_AT on.
#include <cstdio>
#include <cstdlib>

#include "eigen_solver.h"
#include "fast_pout.h"
#include "mpi_pout.h"

namespace {

int pauses = 0;

bool scripted_operator() {
  ++pauses;
  std::fprintf(stderr, "pause %d\n", pauses);
  const char* decline_at = std::getenv("GOE_TEST_DECLINE_AT");
  return !(decline_at && pauses >= std::atoi(decline_at));
}

}  // namespace

int main(int argc, char** argv) {
  goe::tqli_sweep_limit = 2;
  goe::tqli_pause_handler = scripted_operator;
  if (goe::started_by_mpi_launcher()) return goe::goe_pout_mpi_main(&argc, &argv, stdin);
  return goe::goe_pout_main(stdin, goe::kFastEngine);
}
