// goe_pout --standard-error FILE when the table cannot be written: status 1, the file and
// the reason named, an earlier table under the name kept, fort.13 as the run leaves it,
// no temporary file left. (The values and bytes of the table are in
// tests/goe_model/standard_error_test.cpp.)
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
  const char* link_to;   // the file is a symbolic link to this, or null
  const char* launcher;  // a command prefix (a limit on the file size), or ""
  const char* message;   // the line on standard error
  bool tables_written;   // fort.13 complete (the failure comes at the end), or untouched
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

// fort.13 of kSmallDeck is 268 bytes, the standard-error table 316: a limit of 300
// passes the first and stops the second at its commit.
const FailCase kFailCases[] = {
    {"missing_directory", "no/such/dir/sem.txt", nullptr, "",
     "Unable to create file no/such/dir/sem.txt\nno/such/dir/sem.txt: No such file or "
     "directory\n",
     false},
    {"a_directory", "dir", nullptr, "", "Unable to create file dir\ndir: Is a directory\n", false},
    // A device is written in place (a rename would replace the device's entry).
    {"full_device", "full", "/dev/full", "", "Unable to write file full: No space left on device\n",
     false},
    {"beyond_file_size_limit", kFile, nullptr,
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
  if (c.link_to) {
    ASSERT_EQ(symlink(c.link_to, (box.work() + "/" + c.file).c_str()), 0);
  } else if (std::string(c.file) == kFile) {
    box.write(kFile, kEarlier);
  }
  box.write("fort.13", kEarlier);
  const RunResult r =
      box.run_with_args("goe_pout", {"--standard-error", c.file}, kSmallDeck, c.launcher);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_TRUE(box.read("fort.13") == (c.tables_written ? reference.read("fort.13") : kEarlier));
  if (c.link_to) {
    char target[64] = {};
    EXPECT_GT(readlink((box.work() + "/" + c.file).c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, c.link_to);
  } else if (std::string(c.file) == kFile) {
    EXPECT_EQ(box.read(kFile), kEarlier);
  }
  EXPECT_EQ(temporary_files(box.work()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Cases, StandardErrorFailure, testing::ValuesIn(kFailCases),
                         [](const testing::TestParamInfo<FailCase>& p) { return p.param.name; });

}  // namespace
