// goe_pout --standard-error FILE when the table cannot be written: status 1, the file and
// the reason named, an earlier table under the name kept, fort.13 as the run leaves it,
// no temporary file left. (The values and bytes of the table are in
// tests/goe_model/standard_error_test.cpp.)
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

constexpr const char* kFile = "sem.txt";
const char kEarlier[] = "an earlier table\n";
// nn = 60 keeps the mesh (x up to 1) inside the finite-size limit (1.04 at y = 0.5): the run
// prints no finite-size warning, whose lines would pass the file-size limit below on the
// standard-error capture before the message under test.
const char kSmallDeck[] = "7 60\n-1 1 1\n-1 0.5 0.5\n0 0 0 1 0 0\n";

struct FailCase {
  const char* name;
  const char* file;      // the value of --standard-error
  bool full_device;      // the file is a full device node made in the test directory
  const char* launcher;  // a command prefix (a limit on the file size), or ""
  const char* message;   // the line on standard error
  bool tables_written;   // fort.13 complete (the failure comes at the end), or untouched
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

// fort.13 of kSmallDeck is 268 bytes, the standard-error table 316: a limit of 300
// passes the first and stops the second at its commit.
const FailCase kFailCases[] = {
    {"missing_directory", "no/such/dir/sem.txt", false, "",
     "Unable to create file no/such/dir/sem.txt\nno/such/dir/sem.txt: No such file or "
     "directory\n",
     false},
    {"a_directory", "dir", false, "", "Unable to create file dir\ndir: Is a directory\n", false},
    // A device is written in place (a rename would replace the device's entry). The node
    // is made in the test's own directory: the system's /dev is never written.
    {"full_device", "full", true, "", "Unable to write file full: No space left on device\n",
     false},
    {"beyond_file_size_limit", kFile, false,
     "sh -c 'trap \"\" XFSZ; exec prlimit --fsize=300 \"$@\"' sh",
     "Unable to write file sem.txt: File too large\n", true},
};

// Names left in `dir` that start with '.': the temporary files of the tables.
std::vector<std::string> temporary_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 &&
          std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class StandardErrorFailure : public testing::TestWithParam<FailCase> {};

// Guards against a run that ends with status 0 on a cut table, loses an earlier table,
// or cuts fort.13 for an option it cannot honour.
TEST_P(StandardErrorFailure, StatusOneNamingTheFile) {
  const FailCase& c = GetParam();
  Sandbox reference;
  ASSERT_EQ(reference.run("goe_pout", kSmallDeck).status, 0);
  Sandbox box;
  ASSERT_EQ(mkdir((box.work() + "/dir").c_str(), 0755), 0);
  if (c.full_device) {
    if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    if (mknod((box.work() + "/" + c.file).c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
      GTEST_SKIP() << "mknod refused: " << std::strerror(errno);
  } else if (std::string(c.file) == kFile) {
    box.write(kFile, kEarlier);
  }
  box.write("fort.13", kEarlier);
  const RunResult r =
      box.run_with_args("goe_pout", {"--standard-error", c.file}, kSmallDeck, c.launcher);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_TRUE(box.read("fort.13") == (c.tables_written ? reference.read("fort.13") : kEarlier));
  if (c.full_device) {
    struct stat st;
    EXPECT_TRUE(lstat((box.work() + "/" + c.file).c_str(), &st) == 0 && S_ISCHR(st.st_mode));
  } else if (std::string(c.file) == kFile) {
    EXPECT_EQ(box.read(kFile), kEarlier);
  }
  EXPECT_EQ(temporary_files(box.work()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardErrorFailure, testing::ValuesIn(kFailCases),
                         [](const testing::TestParamInfo<FailCase>& p) { return p.param.name; });

}  // namespace

namespace {

// --standard-error naming a file of the same run (a table, the dump, the deck), however it
// is spelled: a usage error (status 2) before the deck is read, every file as it was.
// Guards against the standard errors replacing fort.13, which the evaluators would then
// read as log10 pout.
TEST(StandardErrorCollision, NamingAFileOfTheRunIsAUsageError) {
  struct Case {
    const char* value;
    const char* names;  // the file of the run the message names
  } cases[] = {{"fort.13", "fort.13"},
               {"./fort.14", "fort.14"},
               {"dump_link", "fort.12"},
               {"deck", "standard input"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Sandbox box;
    box.write("fort.13", kEarlier);
    box.write("deck", kSmallDeck);
    ASSERT_EQ(symlink("fort.12", (box.work() + "/dump_link").c_str()), 0);
    // The deck on standard input from the file `deck` of the working directory.
    const RunResult r = box.run_with_args("goe_pout", {"--standard-error", c.value}, "",
                                          "sh -c 'exec \"$0\" \"$@\" < deck'");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("the file ") + c.names), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(box.read("fort.13"), kEarlier);
    EXPECT_FALSE(box.exists("fort.14"));
  }
}

}  // namespace
