// The check that an added output names no file of its run, on names that stand for the
// same file in the ways a shell user meets: written otherwise, a symbolic link (also to a
// file not there yet), a hard link, standard input; and names that must pass.
#include "added_outputs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> run_files;
  std::vector<std::string> added;  // values of --a, --b, ... in order
  std::string problem;             // "" = no collision
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AddedOutputs : public testing::TestWithParam<Case> {};

TEST_P(AddedOutputs, CollideByTheFileTheyStandFor) {
  const Case& c = GetParam();
  testing_support::Sandbox box;
  box.write("fort.13", "table\n");
  box.write("deck", "2 3\n");
  ASSERT_EQ(symlink("fort.13", (box.work() + "/to13").c_str()), 0);
  ASSERT_EQ(symlink("fort.14", (box.work() + "/to14").c_str()), 0);  // fort.14 not yet there
  ASSERT_EQ(link((box.work() + "/fort.13").c_str(), (box.work() + "/hard13").c_str()), 0);
  ASSERT_EQ(mkdir((box.work() + "/sub").c_str(), 0755), 0);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(box.work().c_str()), 0);
  // Standard input from the deck, as `goe_pout < deck` has it.
  const int saved_stdin = dup(STDIN_FILENO);
  const int deck = open("deck", O_RDONLY);
  ASSERT_GE(deck, 0);
  ASSERT_EQ(dup2(deck, STDIN_FILENO), STDIN_FILENO);
  close(deck);

  static const char* const kOptions[] = {"--a", "--b", "--c"};
  std::vector<common::AddedOutput> added;
  for (size_t k = 0; k < c.added.size(); ++k) added.push_back({kOptions[k], c.added[k].c_str()});
  added.push_back({"--unset", nullptr});  // an option not given takes part in nothing
  std::string problem;
  const bool ok = common::check_added_outputs(c.run_files, added, &problem);

  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(ok, c.problem.empty());
  EXPECT_EQ(problem, c.problem);
}

const std::vector<std::string> kGoeRun = {"fort.13", "fort.14", "fort.12", common::kStandardInput};

INSTANTIATE_TEST_SUITE_P(
    Names, AddedOutputs,
    testing::Values(Case{"SameName",
                         kGoeRun,
                         {"fort.13"},
                         "option --a names 'fort.13', the file fort.13 of this run"},
                    Case{"DotSlash",
                         kGoeRun,
                         {"./fort.13"},
                         "option --a names './fort.13', the file fort.13 of this run"},
                    Case{"ThroughADirectory",
                         kGoeRun,
                         {"sub/../fort.14"},
                         "option --a names 'sub/../fort.14', the file fort.14 of this run"},
                    Case{"SymbolicLink",
                         kGoeRun,
                         {"to13"},
                         "option --a names 'to13', the file fort.13 of this run"},
                    Case{"LinkToAFileToBe",
                         kGoeRun,
                         {"to14"},
                         "option --a names 'to14', the file fort.14 of this run"},
                    Case{"HardLink",
                         kGoeRun,
                         {"hard13"},
                         "option --a names 'hard13', the file fort.13 of this run"},
                    Case{"StandardInput",
                         kGoeRun,
                         {"deck"},
                         "option --a names 'deck', the file standard input of this run"},
                    Case{"TwoAddedOutputs",
                         kGoeRun,
                         {"se.tab", "./se.tab"},
                         "options --a and --b name the same file './se.tab'"},
                    Case{"OtherFiles", kGoeRun, {"se.tab", "sub/se.tab", "fort.133"}, ""},
                    // A device is written in place and replaces nothing, whoever else names it.
                    Case{"Devices", {"/dev/null"}, {"/dev/null", "/dev/null"}, ""},
                    Case{"NothingAsked", kGoeRun, {}, ""}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
