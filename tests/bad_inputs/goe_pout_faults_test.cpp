// goe_pout when something goes wrong around it: a full disk, decks that would run for
// ever or write tables without meaning, standard input that never ends, an allocation
// that fails in the threads, a second run in the same directory. In every case the run
// ends with status 1 and a message on standard error, and never cuts or rewrites the
// tables of an earlier run that it did not mean to replace.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

#if defined(__SANITIZE_ADDRESS__)
#define GOE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GOE_UNDER_ASAN 1
#endif
#endif

namespace {

using testing_support::lines_of;
using testing_support::Sandbox;

// How goe_pout is started: its deck (or another standard input), limits and environment.
struct Launch {
  std::string deck;                  // written to a file in the sandbox's root and read as stdin
  std::string input;                 // or this file as standard input ("/dev/zero")
  int input_fd = -1;                 // or this descriptor (the read end of a pipe)
  rlim_t file_size = RLIM_INFINITY;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  rlim_t address_space = RLIM_INFINITY;  // RLIMIT_AS
  rlim_t data_size = RLIM_INFINITY;      // RLIMIT_DATA
  std::vector<std::string> args;         // goe_pout's command line
  std::vector<std::pair<std::string, std::string>> env;
  std::string tag = "run";  // names its standard output and error files
};

struct Outcome {
  enum How { exited, signalled, running } how = running;
  int status = -1;       // exit status, or the signal
  double seconds = 0;    // from start to end (or to the time limit)
  std::string out, err;  // standard output and error
};

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

struct Started {
  pid_t pid;
  double start;
};

Started start(const Sandbox& box, const Launch& launch) {
  if (launch.input.empty() && launch.input_fd < 0)
    box.write("../.stdin_" + launch.tag, launch.deck);
  const std::string in = launch.input.empty() ? box.root() + "/.stdin_" + launch.tag : launch.input;
  const std::string out = box.root() + "/.stdout_" + launch.tag;
  const std::string err = box.root() + "/.stderr_" + launch.tag;
  const std::string path = testing_support::program_path("goe_pout");
  const Started s{fork(), now()};
  if (s.pid == 0) {
    if (launch.file_size != RLIM_INFINITY) {
      const rlimit lim{launch.file_size, launch.file_size};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
      signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
    }
    if (launch.address_space != RLIM_INFINITY) {
      const rlimit lim{launch.address_space, launch.address_space};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(127);
    }
    if (launch.data_size != RLIM_INFINITY) {
      const rlimit lim{launch.data_size, launch.data_size};
      if (setrlimit(RLIMIT_DATA, &lim) != 0) _exit(127);
    }
    for (const auto& e : launch.env) setenv(e.first.c_str(), e.second.c_str(), 1);
    const int fd_in = launch.input_fd >= 0 ? launch.input_fd : open(in.c_str(), O_RDONLY);
    const int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd_in < 0 || fd_out < 0 || fd_err < 0 || chdir(box.work().c_str()) != 0 ||
        dup2(fd_in, 0) < 0 || dup2(fd_out, 1) < 0 || dup2(fd_err, 2) < 0)
      _exit(127);
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return s;
}

// Waits at most `limit_s` seconds; a run still going then is killed and reported as
// running.
Outcome finish(const Sandbox& box, const Started& s, const std::string& tag, double limit_s) {
  Outcome o;
  int st = 0;
  for (;;) {
    const pid_t w = waitpid(s.pid, &st, WNOHANG);
    if (w == s.pid) {
      o.how = WIFEXITED(st) ? Outcome::exited : Outcome::signalled;
      o.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? WTERMSIG(st) : -1;
      break;
    }
    if (now() - s.start > limit_s) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, &st, 0);
      break;
    }
    usleep(10000);
  }
  o.seconds = now() - s.start;
  o.out = box.read("../.stdout_" + tag);
  o.err = box.read("../.stderr_" + tag);
  return o;
}

Outcome run(const Sandbox& box, const Launch& launch, double limit_s = 60) {
  return finish(box, start(box, launch), launch.tag, limit_s);
}

std::string how(const Outcome& o) {
  const char* names[] = {"exited", "killed by signal", "still running at the time limit"};
  return std::string(names[o.how]) + " (" + std::to_string(o.status) + ") after " +
         std::to_string(o.seconds) + " s; stderr: " + o.err.substr(0, 1000);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The names in the working directory, sorted.
std::vector<std::string> listing(const Sandbox& box) {
  std::vector<std::string> names;
  if (DIR* d = opendir(box.work().c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const char kEarlier[] = "an earlier table\n";

// ---------------------------------------------------------------------------------
// A full disk: every table is checked as it is written.

struct DiskCase {
  const char* name;
  const char* deck;
  rlim_t file_size;      // RLIMIT_FSIZE, or RLIM_INFINITY
  const char* full_dev;  // this table is a full device node made in the test directory, or null
  const char* table;     // the table whose write fails
  int reason;            // its errno
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

const DiskCase kDiskCases[] = {
    // 41 rows of 737 bytes after 64 bytes of mesh lines: fort.13 (written first) passes
    // 4096 bytes in its sixth row.
    {"fort13_beyond_file_size_limit", "2 5\n-2 2 0.1\n-3.5 3.5 0.1\n0 0 0 1 0 0\n", 4096, nullptr,
     "fort.13", EFBIG},
    // A binary dump record of nn = 300 weights is 1208 bytes, above a limit of 1000.
    {"fort12_beyond_file_size_limit", "2 300\n0 0 1\n0 0 1\n0 1 0 1 0 0\n", 1000, nullptr,
     "fort.12", EFBIG},
    {"fort14_on_a_full_device", "2 5\n-1 1 1\n-1 1 1\n0 0 0 1 0 0\n", RLIM_INFINITY, "fort.14",
     "fort.14", ENOSPC},
};

class FullDisk : public testing::TestWithParam<DiskCase> {};

// Guards against a run that ends with status 0 on tables cut in the middle of a number.
TEST_P(FullDisk, EndsWithStatusOneNamingTheTableAndTheReason) {
  const DiskCase& c = GetParam();
  Sandbox box;
  if (c.full_dev) {  // made here: the system's /dev is never written by a test
    if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    if (mknod((box.work() + "/" + c.full_dev).c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
      GTEST_SKIP() << "mknod refused: " << std::strerror(errno);
  }
  Launch launch;
  launch.deck = c.deck;
  launch.file_size = c.file_size;
  const Outcome o = run(box, launch);
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 1) << how(o);
  EXPECT_TRUE(contains(
      o.err, std::string("Unable to write file ") + c.table + ": " + std::strerror(c.reason)))
      << o.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, testing::ValuesIn(kDiskCases),
                         [](const testing::TestParamInfo<DiskCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------------------------
// Decks refused before any file is touched.

struct RefusedCase {
  const char* name;
  const char* deck;
  const char* message;  // part of the line on standard error
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefused[] = {
    // Low above high: tables of mesh lines only, or rows with empty blocks.
    {"empty_outer_mesh", "1 2\n1 0 1\n0 0 1\n0 0 0 1 0 0\n",
     "goe_pout: the outer mesh 1 .. 0 step 1 has no points"},
    {"empty_inner_mesh", "1 2\n0 0 1\n1 0 1\n0 0 0 1 0 0\n",
     "goe_pout: the inner mesh 1 .. 0 step 1 has no points"},
    // 1e-7 is below half the float spacing at 2 (2^-22 = 2.4e-7): x stays 2 for ever,
    // rows of one value until the disk is full (1e8 points).
    {"outer_step_stalls", "1 2\n0 10 1e-7\n0 0 1\n0 0 0 1 0 0\n",
     "does not change the value 2 in single precision"},
    {"inner_step_stalls", "1 2\n0 0 1\n2 2.0001 1e-7\n0 0 0 1 0 0\n",
     "does not change the value 2 in single precision"},
    // 1/1.4e-45 points: more than an int counts.
    {"outer_count_overflows", "1 2\n0 1 1e-45\n0 0 1\n0 0 0 1 0 0\n",
     "has more points than a count can hold"},
    // 10^40 and 10^38.5318413 are above the largest float, 3.40282347e38 = 10^38.5318394:
    // infinite couplings, a QL iteration that pauses and, resumed, never ends.
    {"coupling_beyond_float", "3 4\n30 40 5\n0 0 1\n0 0 0 1 0 0\n",
     "goe_pout: the outer point x = 40 gives Gdown/D = 10^x beyond single precision"},
    {"coupling_just_beyond_float", "3 4\n38.5318413 38.5318413 1\n0 0 1\n0 0 0 1 0 0\n",
     "x = 38.5318413"},
};

class RefusedDeck : public testing::TestWithParam<RefusedCase> {};

// Guards against decks that run for ever, exit 0 with tables of no rows, or stop for an
// operator who can only end them, and against cutting the tables of an earlier run.
TEST_P(RefusedDeck, AtOnceWithAMessageAndEarlierTablesKept) {
  const RefusedCase& c = GetParam();
  Sandbox box;
  box.write("fort.13", kEarlier);
  Launch launch;
  launch.deck = c.deck;
  const Outcome o = run(box, launch, 20);
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 1);
  EXPECT_LT(o.seconds, 10.0);
  EXPECT_TRUE(contains(o.err, c.message)) << o.err;
  EXPECT_EQ(box.read("fort.13"), kEarlier);
  EXPECT_FALSE(box.exists("fort.14"));
  EXPECT_FALSE(box.exists("fort.12"));
}

INSTANTIATE_TEST_SUITE_P(Decks, RefusedDeck, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The other side of the boundary: x = 38.5318375, the largest float whose 10^x is finite
// in float, runs to its end (every realisation converges; no pause).
TEST(RefusedDeckBoundary, LargestFiniteCouplingRuns) {
  Sandbox box;
  Launch launch;
  launch.deck = "3 4\n38.5318375 38.5318375 1\n0 0 1\n0 0 0 1 0 0\n";
  const Outcome o = run(box, launch, 30);
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 0) << how(o);
  const std::vector<std::string> lines = lines_of(box.read("fort.13"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "      38.53184  0.34028E+39");
}

// Guards against the inner mesh limit cutting fort.13 and fort.14 to their mesh lines
// before it stops the run: both earlier tables stay byte for byte.
TEST(InnerMeshLimit, KeepsEarlierTablesByteForByte) {
  Sandbox box;
  box.write("fort.13", kEarlier);
  box.write("fort.14", "an earlier variance table\n");
  Launch launch;
  launch.deck = "1 3\n0 1 1\n-1 1 0.001\n0 1 0 1 0 0\n";  // 2001 inner points
  const Outcome o = run(box, launch);
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "  nstep =  1 nn =  3\n Input mesh data (g2g1) exceeds the limit, stop!\n");
  EXPECT_EQ(box.read("fort.13"), kEarlier);
  EXPECT_EQ(box.read("fort.14"), "an earlier variance table\n");
}

// ---------------------------------------------------------------------------------
// Standard input.

const char kSmallDeck[] = "2 5\n-1 1 1\n-1 1 1\n0 0 0 1 0 0\n";

// Guards against reading standard input to its end before the deck is parsed: a pipe
// held open after the deck (a script that goes on) must not hold the run back.
TEST(DeckInput, PipeHeldOpenAfterTheDeckDoesNotDelayTheRun) {
  Sandbox box;
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(write(fds[1], kSmallDeck, sizeof kSmallDeck - 1), (ssize_t)(sizeof kSmallDeck - 1));
  Launch launch;
  launch.input_fd = fds[0];
  const Outcome o = run(box, launch, 20);
  close(fds[0]);
  close(fds[1]);
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 0) << how(o);
  EXPECT_EQ(lines_of(box.read("fort.13")).size(), 2u + 3 * 2);  // 3 rows of 3 values
}

// Guards against an allocation failure (status 134) on input without line ends.
TEST(DeckInput, EndlessLineIsAnError) {
  Sandbox box;
  Launch launch;
  launch.input = "/dev/zero";
  const Outcome o = run(box, launch, 20);
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(
      contains(o.err, "goe_pout: line 1 of the input deck is longer than 1048576 characters"))
      << o.err;
  EXPECT_FALSE(box.exists("fort.13"));
}

// ---------------------------------------------------------------------------------
// Memory.

// 200 threads each allocate a working block of about 8 MB (order 1000) at their first
// realisation: 1.6 GB, above an address space of 600 MB (thread stacks kept at 256 KB,
// so that the threads themselves can be created). Guards against std::bad_alloc escaping an OpenMP
// region (abort, status 134, no message of the program).
TEST(Memory, AllocationFailureInTheThreadsEndsWithAMessage) {
#if defined(GOE_UNDER_ASAN)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  Sandbox box;
  Launch launch;
  launch.deck = "400 1000\n0 0 1\n0 0 1\n0 0 0 1 0 0\n";
  launch.address_space = 600u << 20;
  launch.env = {{"OMP_NUM_THREADS", "200"}, {"OMP_STACKSIZE", "256k"}};
  const Outcome o = run(box, launch);
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 1) << how(o);
  EXPECT_TRUE(contains(o.err, "goe_pout: out of memory (std::bad_alloc)")) << o.err;
}

// The ensemble engine's work space grows with nn (O(nn) per thread, no limit of its
// own): under an address-space or data-size limit it is refused before any table is cut
// (the tables of an earlier run stay as they were), with a message that says what it
// would have held. Guards against std::bad_alloc escaping the threads (abort, status
// 134, 64-byte stubs of fort.13 and fort.14) and against a check of the machine's memory
// alone. The last case is the same limit with a work space that fits: it runs.
TEST(Memory, EnsembleWorkSpaceBeyondTheLimitsIsRefusedBeforeTheTables) {
#if defined(GOE_UNDER_ASAN)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  const rlim_t gib = (rlim_t)1 << 30;
  const struct {
    const char* name;
    const char* deck;
    std::vector<std::string> args;
    rlim_t address_space, data_size;
    const char* message;  // nullptr: the run succeeds
  } cases[] = {
      {"deck_nn_under_ulimit_v",
       "2 100000000\n0 0 1\n0 0 1\n0 0 0 1 0 0\n",
       {"--engine", "ensemble"},
       4 * gib,
       RLIM_INFINITY,
       "goe_pout: out of memory: the work space of nn = 100000000 ("},
      {"max_nn_under_ulimit_v",
       "2 20\n3 3 1\n0 0 1\n0 0 0 1 0 0\n",
       {"--engine", "ensemble", "--bias-target", "1e-9", "--max-nn", "100000000", "--sampled-only"},
       4 * gib,
       RLIM_INFINITY,
       "the address-space limit (ulimit -v)"},
      {"deck_nn_under_ulimit_d",
       "2 100000000\n0 0 1\n0 0 1\n0 0 0 1 0 0\n",
       {"--engine", "ensemble"},
       RLIM_INFINITY,
       2 * gib,
       "the data-size limit (ulimit -d)"},
      {"fits_under_ulimit_v",
       "2 2000\n0 0 1\n0 0 1\n0 0 0 1 0 0\n",
       {"--engine", "ensemble"},
       4 * gib,
       RLIM_INFINITY,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write("fort.13", "earlier 13\n");
    box.write("fort.14", "earlier 14\n");
    Launch launch;
    launch.deck = c.deck;
    launch.args = c.args;
    launch.address_space = c.address_space;
    launch.data_size = c.data_size;
    launch.env = {{"OMP_NUM_THREADS", "2"}};
    const Outcome o = run(box, launch, 60);
    ASSERT_EQ(o.how, Outcome::exited) << how(o);
    if (!c.message) {
      EXPECT_EQ(o.status, 0) << o.err;
      continue;
    }
    EXPECT_EQ(o.status, 1) << how(o);
    EXPECT_TRUE(contains(o.err, c.message)) << o.err;
    EXPECT_EQ(box.read("fort.13"), "earlier 13\n");
    EXPECT_EQ(box.read("fort.14"), "earlier 14\n");
  }
}

// ---------------------------------------------------------------------------------
// One run per directory.

// About a second of one thread: 9 outer points of 300 realisations of order 200.
const char kLongDeck[] = "300 200\n-2 2 0.5\n-1 1 0.5\n0 0 0 1 0 0\n";

// Guards against two runs writing their rows into one fort.13: the second one ends at
// once, leaves no lock file, and the first one's tables are those of a run alone.
TEST(OneRunPerDirectory, SecondRunEndsAtOnceAndLeavesTheFirstIntact) {
  Sandbox alone, box;
  Launch first;
  first.deck = kLongDeck;
  first.env = {{"OMP_NUM_THREADS", "1"}};
  first.tag = "first";
  const Outcome solo = run(alone, first);
  ASSERT_EQ(solo.status, 0) << how(solo);

  const Started s = start(box, first);
  // The lock is taken before fort.13 is created: once it exists, the first run holds it.
  for (int ms = 0; ms < 20000 && !box.exists("fort.13"); ms += 5) usleep(5000);
  ASSERT_TRUE(box.exists("fort.13"));
  Launch second;
  second.deck = kSmallDeck;
  second.tag = "second";
  const Outcome o = run(box, second, 20);
  const bool first_still_running = waitpid(s.pid, nullptr, WNOHANG) == 0;
  const Outcome f = finish(box, s, "first", 120);

  ASSERT_TRUE(first_still_running) << "the first run ended before the second was done";
  ASSERT_EQ(o.how, Outcome::exited) << how(o);
  EXPECT_EQ(o.status, 1);
  EXPECT_LT(o.seconds, 5.0);
  EXPECT_TRUE(contains(o.err, "goe_pout: another goe_pout is running in this directory")) << o.err;
  EXPECT_EQ(f.status, 0) << how(f);
  EXPECT_EQ(listing(box), (std::vector<std::string>{"fort.13", "fort.14"}));
  EXPECT_TRUE(box.read("fort.13") == alone.read("fort.13"));
  EXPECT_TRUE(box.read("fort.14") == alone.read("fort.14"));
}

}  // namespace
