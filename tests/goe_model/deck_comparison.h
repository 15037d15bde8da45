// goe_pout (fast engine) against the straightforward program (build/bench/
// goe_pout_reference) on one deck: the same exit status, standard output and bytes of
// "fort.13", "fort.14" and "fort.12", with 1, 2 and 3 threads, on the production program
// and, where built, the programs with the kernels fixed to one path (goe_pout_<path>).
// The deck tables instantiate FastVersusReference: fast_pout_run_test.cpp, and the
// order-1000 deck in order1000_test.cpp.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "fast_paths.h"
#include "run_program.h"

namespace deck_comparison {

using testing_support::RunResult;
using testing_support::Sandbox;

// Relative to build/bin, where Sandbox finds programs.
inline const char kReference[] = "../bench/goe_pout_reference";

struct DeckCase {
  std::string name, deck;
};

// A deck run by the program of one path of the kernels.
struct RunCase {
  DeckCase deck;
  fast_paths::Path path;
};

inline void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.deck.name << " " << c.path.program;
}

// Every deck on every path: the production program's cases keep the deck's name, the
// others add the path's.
inline std::vector<RunCase> on_every_path(const std::vector<DeckCase>& decks) {
  std::vector<fast_paths::Path> paths = {fast_paths::kProduction};
#if defined(GOE_FAST_FIXED_PATHS)
  paths.insert(paths.end(), {fast_paths::kAvx512, fast_paths::kAvx2, fast_paths::kGeneric});
#endif
  std::vector<RunCase> cases;
  for (const fast_paths::Path& path : paths)
    for (const DeckCase& deck : decks) cases.push_back({deck, path});
  return cases;
}

inline std::string case_name(const ::testing::TestParamInfo<RunCase>& info) {
  const RunCase& c = info.param;
  return *c.path.name ? c.deck.name + "_" + c.path.name : c.deck.name;
}

class FastVersusReference : public ::testing::TestWithParam<RunCase> {};

TEST_P(FastVersusReference, SameFilesForEveryThreadCount) {
  const DeckCase& c = GetParam().deck;
  const fast_paths::Path& path = GetParam().path;
  if (!fast_paths::runnable(path))
    GTEST_SKIP() << "this processor lacks " << path.feature << ", which " << path.program
                 << " needs";
  Sandbox ref_box;
  const RunResult ref = ref_box.run(kReference, c.deck);
  ASSERT_NE(ref.status, -1) << ref.err;
  for (const char* threads : {"1", "2", "3"}) {
    setenv("OMP_NUM_THREADS", threads, 1);
    Sandbox box;
    const RunResult fast = box.run(path.program, c.deck);
    EXPECT_EQ(fast.status, ref.status) << threads << " threads";
    EXPECT_EQ(fast.out, ref.out);
    EXPECT_EQ(fast.err, ref.err);
    for (const char* file : {"fort.13", "fort.14", "fort.12"}) {
      EXPECT_EQ(box.exists(file), ref_box.exists(file)) << file;
      EXPECT_TRUE(box.read(file) == ref_box.read(file)) << file << ", " << threads << " threads";
    }
  }
  unsetenv("OMP_NUM_THREADS");
}

}  // namespace deck_comparison
