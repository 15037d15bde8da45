// The release and commit compiled into the programs (common/build_info.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "build_info.h"

namespace {

// Standard output of a shell command with its trailing newline removed; empty on failure.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) return "";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Guards against a version typed into the source instead of taken from project().
TEST(BuildInfo, VersionIsTheProjectVersion) {
  EXPECT_STREQ(project_version(), EXPECTED_VERSION);
  EXPECT_TRUE(std::regex_match(project_version(), std::regex(R"(\d+\.\d+\.\d+)")))
      << project_version();
}

// Guards against a commit recorded once at configure time: after a commit and a build
// the programs must name the new HEAD.
TEST(BuildInfo, CommitIsTheHeadOfTheSourceTree) {
  const std::string commit = project_commit();
  ASSERT_TRUE(std::regex_match(commit, std::regex(R"([0-9a-f]{7,40}(-dirty)?|unknown)"))) << commit;
  const std::string git = "git -C '" SOURCE_DIR "' ";
  const std::string top = command_output(git + "rev-parse --show-toplevel 2>/dev/null");
  if (top.empty()) {
    EXPECT_EQ(commit, "unknown") << "the source tree is no git checkout";
    return;
  }
  const std::string head = command_output(git + "rev-parse --short HEAD");
  EXPECT_EQ(commit.substr(0, commit.find('-')), head);
}

}  // namespace
