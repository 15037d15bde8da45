// goe_pout under mpirun with 1, 2 and 3 ranks (oversubscribed on a small machine)
// against the same program run as one process: the same exit status, standard output
// and files, byte for byte, on a table of decks that covers both draw rules, both dump
// forms, skip_diag, groups of several outer points and of one, fewer realisations than
// ranks, and every way a run ends early (limits, refused decks, a directory where another
// goe_pout runs). Skipped where no MPI is installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

struct MpiCase {
  const char* name;
  const char* deck;
  int status;           // exit status of the program
  bool dump_blocked;    // a directory named fort.12: the dump cannot be created
  bool locked = false;  // the working directory is locked, as by a goe_pout running there
};

void PrintTo(const MpiCase& c, std::ostream* os) { *os << c.name; }

const MpiCase kCases[] = {
    // 5 outer points of 3 realisations in one group (15 realisations: 5/5/5, 7/8),
    // rule G, text dump.
    {"grouped_points_text_dump", "3 5\n-1 1 0.5\n-2 2 0.5\n0 1 1 1 0 0\n", 0, false},
    // Rule E, the other scale, binary dump.
    {"rule_e_alt_scale_binary_dump", "4 12\n-2 0 1\n-1 1 0.25\n0 1 0 0 1 0\n", 0, false},
    {"fixed_coupling", "2 6\n0 0 1\n-1 1 0.5\n0 0 0 1 0 1\n", 0, false},
    // No diagonalisation: no realisation is shared out, the generator still jumps.
    {"skip_diag", "3 5\n-1 1 0.5\n-2 2 0.5\n1 1 1 1 0 0\n", 0, false},
    // One realisation of order 1: some ranks get none.
    {"one_realisation_order_1", "1 1\n0 0 1\n0 0 1\n0 0 0 0 0 0\n", 0, false},
    // 400 realisations per point: groups of two points and of one.
    {"groups_of_two_points_and_one", "400 40\n-1 1 1\n-3.5 3.5 0.1\n0 1 0 1 0 0\n", 0, false},
    {"order_100", "7 100\n-2 2 1\n-1 1 0.5\n0 0 0 1 0 0\n", 0, false},
    // Runs that end early: status 1 on every rank, no rank left waiting.
    {"nn_over_limit", "3 1001\n-1 1 0.5\n-2 2 0.5\n0 0 0 1 0 0\n", 1, false},
    {"inner_mesh_over_limit", "2 4\n0 0 1\n-1000 1000 1\n0 0 0 1 0 0\n", 1, false},
    {"deck_ends_early", "1\n", 1, false},
    {"dump_cannot_be_created", "3 5\n-1 1 0.5\n-2 2 0.5\n0 1 0 1 0 0\n", 1, true},
    // Refused by rank 0 before any file: x = 40 overflows 10^x in float.
    {"coupling_beyond_float", "3 4\n30 40 5\n0 0 1\n0 0 0 1 0 0\n", 1, false},
    // Only rank 0 locks (all ranks share the directory), and finds it held.
    {"directory_locked", "3 5\n-1 1 0.5\n-2 2 0.5\n0 1 0 1 0 0\n", 1, false, true},
};

// Holds the flock goe_pout takes on its working directory while the object lives.
class DirectoryHold {
 public:
  explicit DirectoryHold(const std::string& dir, bool on) {
    if (!on) return;
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      close(fd_);
      fd_ = -1;
    }
    held_ = fd_ >= 0;
  }
  ~DirectoryHold() {
    if (fd_ >= 0) close(fd_);
  }
  bool held(bool wanted) const { return held_ == wanted; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The launcher command for `ranks` ranks, or "" when goe_pout was built without MPI.
// Open MPI refuses root without --allow-run-as-root and more ranks than cores without
// --oversubscribe; a hung job is ended by timeout and fails the test.
std::string launcher(int ranks) {
  const std::string mpiexec = MPIEXEC;
  if (!GOE_MPI_BUILT || mpiexec.empty()) return "";
  static const std::string flags = [&] {
    std::string text;
    if (FILE* p = popen(("'" + mpiexec + "' --version 2>&1").c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, p)) text += line;
      pclose(p);
    }
    const bool open_mpi =
        text.find("Open MPI") != std::string::npos || text.find("OpenRTE") != std::string::npos;
    if (!open_mpi) return std::string();
    return std::string(geteuid() == 0 ? " --oversubscribe --allow-run-as-root"
                                      : " --oversubscribe");
  }();
  // Open MPI's single-copy transfers between processes need ptrace rights that some
  // containers withhold; plain copies through shared memory work everywhere.
  return "timeout 300 env OMPI_MCA_btl_vader_single_copy_mechanism=none '" + mpiexec + "'" + flags +
         " -np " + std::to_string(ranks);
}

constexpr const char* kNoMpi =
    "no MPI installed (goe_pout built without MPI, or no mpiexec found): "
    "apt-get install libopenmpi-dev openmpi-bin, then reconfigure";

class MpiRun : public ::testing::TestWithParam<MpiCase> {};

TEST_P(MpiRun, SameBytesAsOneProcess) {
  if (launcher(1).empty()) GTEST_SKIP() << kNoMpi;
  const MpiCase& c = GetParam();
  const char* files[] = {"fort.13", "fort.14", "fort.12"};
  Sandbox single;
  auto prepare = [&](const Sandbox& box) {
    if (c.dump_blocked) {
      ASSERT_EQ(std::system(("mkdir '" + box.work() + "/fort.12'").c_str()), 0);
    }
  };
  prepare(single);
  const DirectoryHold hold_single(single.work(), c.locked);
  ASSERT_TRUE(hold_single.held(c.locked));
  const RunResult one = single.run("goe_pout", c.deck);
  ASSERT_EQ(one.status, c.status) << one.err;
  for (int ranks = 1; ranks <= 3; ++ranks) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    Sandbox box;
    prepare(box);
    const DirectoryHold hold(box.work(), c.locked);
    ASSERT_TRUE(hold.held(c.locked));
    const RunResult r = box.run("goe_pout", c.deck, launcher(ranks));
    EXPECT_EQ(r.status == 0, one.status == 0) << r.err;
    EXPECT_NE(r.status, 124) << "the job hung";
    EXPECT_EQ(r.out, one.out);
    // Rank 0's messages, whatever the launcher adds.
    EXPECT_NE(r.err.find(one.err), std::string::npos) << r.err;
    for (const char* f : files) {
      if (c.dump_blocked && std::string(f) == "fort.12") continue;
      ASSERT_EQ(box.exists(f), single.exists(f)) << f;
      EXPECT_TRUE(box.read(f) == single.read(f)) << f << " differs";
    }
  }
}

// The "pause k" lines a scripted operator printed.
std::string pauses_of(const std::string& err) {
  std::string out;
  for (const std::string& line : testing_support::lines_of(err))
    if (line.rfind("pause ", 0) == 0) out += line + "\n";
  return out;
}

// The operator pause over several ranks, with a test build that pauses at a sweep limit
// of 2 (many realisations, on every rank, several per outer point): rank 0 asks in the
// order one process asks, the same number of times, and the files are the same; an
// operator who declines the third pause ends the run with status 1 on every rank.
TEST(MpiPause, SamePausesAndFilesAsOneProcess) {
  if (launcher(1).empty()) GTEST_SKIP() << kNoMpi;
  const char* deck = "6 30\n-1 1 0.5\n-1 1 0.5\n0 1 1 1 0 0\n";
  for (const char* decline_at : {"", "3"}) {
    SCOPED_TRACE(*decline_at ? "declined at the third pause" : "every pause resumed");
    const std::string env =
        *decline_at ? std::string("env GOE_TEST_DECLINE_AT=") + decline_at : std::string("env");
    Sandbox single;
    const RunResult one = single.run("pausing_goe_pout", deck, env);
    ASSERT_EQ(one.status, *decline_at ? 1 : 0) << one.err;
    ASSERT_EQ(pauses_of(one.err).empty(), false);
    for (int ranks = 2; ranks <= 3; ++ranks) {
      SCOPED_TRACE(std::to_string(ranks) + " ranks");
      Sandbox box;
      const RunResult r = box.run("pausing_goe_pout", deck, env + " " + launcher(ranks));
      EXPECT_EQ(r.status == 0, one.status == 0) << r.err;
      EXPECT_NE(r.status, 124) << "the job hung";
      EXPECT_EQ(r.out, one.out);
      EXPECT_EQ(pauses_of(r.err), pauses_of(one.err));
      for (const char* f : {"fort.13", "fort.14", "fort.12"}) {
        ASSERT_EQ(box.exists(f), single.exists(f)) << f;
        EXPECT_TRUE(box.read(f) == single.read(f)) << f << " differs";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, MpiRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MpiCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace

namespace {

// An engine that does not share its realisations over ranks runs on one rank with the
// bytes of one process, and is refused on several (every rank ends with status 1, no
// table written, the reason on standard error) instead of running once per rank into the
// same files.
TEST(MpiEngines, OneRankRunsAnyEngineSeveralRefuseOneThatCannotShare) {
  if (launcher(1).empty()) GTEST_SKIP() << kNoMpi;
  const char* deck = "3 12\n-1 1 1\n-1 1 0.5\n0 1 0 1 0 0\n";
  Sandbox one;
  const RunResult plain = one.run_with_args("goe_pout", {"--engine", "reference"}, deck);
  ASSERT_EQ(plain.status, 0) << plain.err;
  Sandbox single;
  const RunResult r1 =
      single.run_with_args("goe_pout", {"--engine", "reference"}, deck, launcher(1));
  EXPECT_EQ(r1.status, 0) << r1.err;
  for (const char* file : {"fort.13", "fort.14", "fort.12"})
    EXPECT_TRUE(single.read(file) == one.read(file)) << file;
  Sandbox two;
  const RunResult r2 = two.run_with_args("goe_pout", {"--engine", "reference"}, deck, launcher(2));
  EXPECT_EQ(r2.status, 1);
  EXPECT_NE(r2.err.find("the reference engine does not share its realisations over MPI ranks"),
            std::string::npos)
      << r2.err;
  EXPECT_FALSE(two.exists("fort.13"));
}

}  // namespace

namespace {

// The ensemble engine shares the realisations of every outer point out over the ranks:
// the same bytes (tables, standard errors, weight dump, standard output) with 1, 2 and 3
// ranks as one process, since every realisation draws from its own stream.
TEST(MpiEngines, EnsembleEngineSameBytesForAnyRankCount) {
  if (launcher(1).empty()) GTEST_SKIP() << kNoMpi;
  const char* deck = "7 40\n-1 2 1\n-2 1 0.5\n0 1 1 1 0 1\n";
  const std::vector<std::string> args = {"--engine", "ensemble", "--standard-error", "se"};
  Sandbox one;
  const RunResult plain = one.run_with_args("goe_pout", args, deck);
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (int ranks = 1; ranks <= 3; ++ranks) {
    Sandbox box;
    const RunResult r = box.run_with_args("goe_pout", args, deck, launcher(ranks));
    EXPECT_EQ(r.status, 0) << ranks << " ranks: " << r.err;
    EXPECT_EQ(r.out, plain.out) << ranks << " ranks";
    for (const char* file : {"fort.13", "fort.14", "fort.12", "se"})
      EXPECT_TRUE(box.read(file) == one.read(file)) << file << ", " << ranks << " ranks";
  }
}

}  // namespace

namespace {

// Under MPI rank 0 writes the summary: the same document from any number of ranks as
// from one process, for the unbiased mode's limit cells and short points too.
TEST(MpiEngines, SummaryFromRankZeroSameAsOneProcess) {
  if (launcher(1).empty()) GTEST_SKIP() << kNoMpi;
  const char* deck = "4 20\n0 2 1\n-1 0 1\n0 1 0 1 0 0\n";
  const std::vector<std::string> args = {"--engine", "ensemble", "--bias-target", "0.004",
                                         "--max-nn", "200",      "--summary",     "s.json"};
  Sandbox one;
  ASSERT_EQ(one.run_with_args("goe_pout", args, deck).status, 0);
  ASSERT_NE(one.read("s.json"), "");
  for (int ranks = 2; ranks <= 3; ++ranks) {
    Sandbox box;
    const RunResult r = box.run_with_args("goe_pout", args, deck, launcher(ranks));
    EXPECT_EQ(r.status, 0) << ranks << " ranks: " << r.err;
    EXPECT_EQ(box.read("s.json"), one.read("s.json")) << ranks << " ranks";
  }
}

}  // namespace

namespace {

// goe_pout --check under mpirun gives the verdict of the run on the same ranks: rank 0
// reads the deck (the others have no standard input of their own), the same messages
// and status as one process's check; an engine that cannot share over several ranks
// fails its check there as its run does.
TEST(MpiCheck, VerdictOfTheRunOnAnyNumberOfRanks) {
  if (launcher(1).empty()) GTEST_SKIP() << kNoMpi;
  const struct {
    const char* name;
    const char* deck;
    std::vector<std::string> args;
    int status_on_two;  // the run's status on two ranks
  } cases[] = {
      {"good_deck", "3 12\n-1 1 1\n-1 1 0.5\n0 1 0 1 0 0\n", {}, 0},
      {"good_deck_ensemble", "3 12\n-1 1 1\n-1 1 0.5\n0 1 0 1 0 0\n", {"--engine", "ensemble"}, 0},
      {"mesh_refused", "3 12\n-1 1 1\n-1 1 0.00001\n0 1 0 1 0 0\n", {}, 1},
      {"deck_ends_early", "3 12\n-1 1 1\n", {}, 1},
      {"reference_cannot_share",
       "3 12\n-1 1 1\n-1 1 0.5\n0 1 0 1 0 0\n",
       {"--engine", "reference"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("--check");
    Sandbox one;
    const RunResult plain = one.run_with_args("goe_pout", args, c.deck);
    for (int ranks = 1; ranks <= 2; ++ranks) {
      Sandbox box;
      const RunResult r = box.run_with_args("goe_pout", args, c.deck, launcher(ranks));
      const int expected = ranks == 1 ? plain.status : c.status_on_two;
      EXPECT_EQ(r.status, expected) << ranks << " ranks: " << r.err;
      if (expected == 0) {
        EXPECT_EQ(r.out, plain.out) << ranks << " ranks";
        EXPECT_EQ(r.err, plain.err) << ranks << " ranks";
      } else if (expected == plain.status) {
        // The launcher adds its own lines about a rank's status.
        EXPECT_EQ(r.out, plain.out) << ranks << " ranks";
        std::istringstream lines(plain.err);
        for (std::string line; std::getline(lines, line);)
          EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << line;
      } else {
        EXPECT_NE(r.err.find("does not share its realisations"), std::string::npos) << r.err;
      }
      EXPECT_FALSE(box.exists("fort.13"));
    }
  }
}

}  // namespace
