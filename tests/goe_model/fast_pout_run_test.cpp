// goe_pout (fast engine) against the straightforward program (build/bench/
// goe_pout_reference) on a table of decks: the same exit status, standard output and
// bytes of "fort.13", "fort.14" and "fort.12", with 1, 2 and 3 threads; the production
// program and, where built, the programs with the kernels fixed to the AVX-512, AVX2
// and baseline paths (goe_pout_<path>, fast_paths.h). The order-1000 deck is in
// order1000_test.cpp (label slow).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "deck_comparison.h"
#include "fast_paths.h"
#include "run_program.h"

namespace {

using namespace deck_comparison;

// nstep nn / outer mesh / inner mesh / skip_diag dump_weights dump_text gauss_draw
// alt_scale fixed_coupling.
INSTANTIATE_TEST_SUITE_P(
    Decks, FastVersusReference,
    ::testing::ValuesIn(
        on_every_path({DeckCase{"rule_e_binary_dump", "5 17\n-1 1 0.5\n-2 2 0.5\n0 1 0 0 0 0\n"},
                       DeckCase{"rule_g_text_dump", "4 33\n-2 0 1\n-1 1 0.3\n0 1 1 1 0 0\n"},
                       DeckCase{"alt_scale", "6 20\n0 0 1\n-3.5 3.5 0.1\n0 0 0 1 1 0\n"},
                       DeckCase{"alt_scale_rule_e", "3 9\n-1 0 0.5\n-1 1 1\n0 1 0 0 1 0\n"},
                       DeckCase{"fixed_coupling", "3 25\n-1 1 1\n-1 1 0.5\n0 1 0 1 0 1\n"},
                       DeckCase{"fixed_coupling_rule_e", "2 16\n0 0 1\n-1 1 0.5\n0 1 1 0 1 1\n"},
                       DeckCase{"skip_diag", "4 12\n-1 1 1\n-1 1 0.5\n1 1 1 1 0 0\n"},
                       DeckCase{"dump_weights_2", "3 8\n-1 1 1\n-1 1 0.5\n0 2 0 1 0 0\n"},
                       DeckCase{"nn_1", "3 1\n0 1 0.5\n-1 1 1\n0 1 0 1 0 0\n"},
                       DeckCase{"nn_2", "7 2\n-1 1 0.5\n-1 1 0.5\n0 1 1 1 0 0\n"},
                       DeckCase{"nstep_1", "1 30\n-1 1 1\n-1 1 0.5\n0 1 0 1 0 0\n"},
                       DeckCase{"nn_201", "12 201\n-1 1 1\n-3.5 3.5 0.1\n0 1 0 1 0 0\n"},
                       DeckCase{"many_points", "2 24\n-5 5 0.1\n-2 2 1\n0 1 0 1 0 0\n"},
                       DeckCase{"no_outer_points", "3 10\n1 -1 0.5\n-1 1 1\n0 1 0 1 0 0\n"},
                       DeckCase{"nn_over_limit", "3 1001\n0 0 1\n-1 1 1\n0 0 0 1 0 0\n"}})),
    case_name);

// A realisation whose QL iteration reaches the sweep limit (here 2, in a test build:
// no accepted deck reaches the real limit) is held by the threads and asked about in
// order. Without a terminal the run must say "too many iterations" and stop itself for
// the operator, as the straightforward program does, instead of iterating on in its
// threads or ending.
TEST(FastPause, NonConvergentRunReportsAndStops) {
  Sandbox box;
  box.write("../.stdin", "6 30\n-1 1 0.5\n-1 1 0.5\n0 1 1 1 0 0\n");
  const std::string path = testing_support::program_path("pausing_goe_pout");
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the pause stops the process
    setenv("GOE_TEST_REAL_OPERATOR", "1", 1);
    if (chdir(box.work().c_str()) != 0 ||
        !std::freopen((box.root() + "/.stdin").c_str(), "r", stdin) ||
        !std::freopen((box.root() + "/.stderr").c_str(), "w", stderr) ||
        !std::freopen("/dev/null", "w", stdout))
      _exit(127);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool stopped = false;
  for (int ms = 0; ms < 20000 && !stopped; ms += 20) {
    const pid_t w = waitpid(pid, &status, WUNTRACED | WNOHANG);
    if (w == pid) {
      stopped = WIFSTOPPED(status);
      break;
    }
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(stopped);
  EXPECT_NE(box.read("../.stderr").find("too many iterations"), std::string::npos);
}

}  // namespace
