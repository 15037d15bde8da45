// goe_pout with the operator pause made frequent: the sweep limit is 2, so that many
// realisations of ordinary decks pause (no accepted deck meets a QL iteration that fails
// to converge within the real limit of 30).
//  - By default a scripted operator: pause k prints "pause k" on standard error and
//    resumes, or declines from pause GOE_TEST_DECLINE_AT on (the tests of runs over
//    several ranks).
//  - With GOE_TEST_REAL_OPERATOR set, the program's own operator pause (ask_operator:
//    "too many iterations", then a question on the terminal or SIGSTOP without one).
#include <cstdio>
#include <cstdlib>

#include "goe_pout.h"
#include "ql_pause.h"
#if defined(GOE_POUT_MPI)
#include "mpi_pout.h"
#endif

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
  goe::OperatorPause pause;
  pause.sweep_limit = 2;
  if (!std::getenv("GOE_TEST_REAL_OPERATOR")) pause.ask = scripted_operator;
#if defined(GOE_POUT_MPI)
  if (goe::started_by_mpi_launcher())
    return goe::goe_pout_mpi_main(&argc, &argv, stdin, goe::default_engine_kind(), pause);
#else
  (void)argc;
  (void)argv;
#endif
  return goe::goe_pout_main(stdin, goe::default_engine_kind(), pause);
}
