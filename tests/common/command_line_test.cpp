// --help, --version and a wrong argument, run on every program of the suite (the list
// comes from the build, so a program added there is tested here too). None of them may
// touch a file: a program that took "--help" for a run would write its tables.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "json_value.h"
#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

std::vector<std::string> programs() {
  std::vector<std::string> list;
  std::stringstream all(SD_PROGRAMS);  // "goe_pout,emwidth_pb196a,..."
  for (std::string name; std::getline(all, name, ',');) list.push_back(name);
  return list;
}

// Names in the sandbox's working directory after a run.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class CommandLine : public testing::TestWithParam<std::string> {
 protected:
  // Runs the program with `args` (a deck on standard input, so goe_pout would compute
  // if it ignored them) and checks that no file appeared.
  RunResult run(const std::vector<std::string>& args) {
    RunResult r =
        box.run_with_args(GetParam(), args, "2 3\n-1.0 1.0 1.0\n-1.0 1.0 1.0\n0 0 0 1 0 0\n");
    EXPECT_EQ(files_in(box.work()), std::vector<std::string>()) << GetParam();
    return r;
  }
  Sandbox box;
};

// The first line of --help: the name, then each option ("[--csv FILE]", a flag "[--check]").
const std::regex kRunLine("Usage: ([A-Za-z0-9_]+)( \\[--[a-z0-9-]+( [^\\] ]+)?\\])*");

TEST_P(CommandLine, HelpSaysWhatItReadsAndWrites) {
  RunResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  std::smatch line;
  const std::string first = r.out.substr(0, r.out.find('\n'));
  EXPECT_TRUE(std::regex_match(first, line, kRunLine) && line[1] == GetParam()) << r.out;
  EXPECT_NE(r.out.find("\nReads:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nWrites:\n"), std::string::npos) << r.out;
  EXPECT_NE(first.find(" [--check]"), std::string::npos) << "every program answers --check";
  EXPECT_EQ(r.err, "");
}

TEST_P(CommandLine, VersionNamesTheReleaseAndCommit) {
  RunResult r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(GetParam() + " " + EXPECTED_VERSION + " (commit ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.err, "");
}

// --capabilities: one JSON document the study tool reads, naming the program, its
// version as --version prints it, and exactly the options of its usage line, in order
// (then the queries it answers alone).
TEST_P(CommandLine, CapabilitiesListExactlyItsOptions) {
  const std::string help = run({"--help"}).out;
  const std::string usage = help.substr(0, help.find('\n'));
  std::vector<std::string> in_usage;
  const std::regex option("\\[(--[a-z0-9-]+)");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
       it != std::sregex_iterator(); ++it)
    in_usage.push_back((*it)[1]);
  std::string version = run({"--version"}).out;
  version.pop_back();  // its newline

  RunResult r = run({"--capabilities"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  testing_support::JsonValue doc;
  std::string error;
  ASSERT_TRUE(testing_support::JsonParser::parse(r.out, &doc, &error)) << error;
  EXPECT_EQ(doc.keys(), (std::vector<std::string>{"format", "program", "version", "release",
                                                  "commit", "options"}));
  EXPECT_EQ(doc["format"].text, "1");
  EXPECT_EQ(doc["program"].text, GetParam());
  EXPECT_EQ(doc["version"].text, version);
  EXPECT_EQ(doc["release"].text, EXPECTED_VERSION);
  EXPECT_EQ(version, GetParam() + " " + EXPECTED_VERSION + " (commit " + doc["commit"].text + ")");
  std::vector<std::string> listed;
  for (const testing_support::JsonValue& item : doc["options"].items) listed.push_back(item.text);
  // The usage line's options, then any query the program answers alone (goe_pout's
  // --list-engines), which must answer with status 0.
  ASSERT_GE(listed.size(), in_usage.size());
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + in_usage.size()), in_usage);
  for (size_t i = in_usage.size(); i < listed.size(); ++i)
    EXPECT_EQ(run({listed[i]}).status, 0) << listed[i];
  if (GetParam() == "goe_pout") {
    EXPECT_EQ(listed.back(), "--list-engines");
  }
  EXPECT_NE(std::find(listed.begin(), listed.end(), "--check"), listed.end());

  // Like --help and --version it takes nothing after it.
  RunResult extra = run({"--capabilities", "--check"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.out, "");
}

// Any other argument: a hint on standard error naming it, status 2, nothing computed.
TEST_P(CommandLine, OtherArgumentsAreUsageErrors) {
  const std::string help = run({"--help"}).out;
  const std::string usage = help.substr(0, help.find('\n'));  // "Usage: name [--opt X]"
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"},
                                               {"input.txt"},
                                               {"-h"},
                                               {"--help", "x"},
                                               {"--version", "--help"}}) {
    RunResult r = run(args);
    const std::string bad = args.size() == 2 ? args[1] : args[0];
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_EQ(r.err, GetParam() + ": unknown argument '" + bad + "'\n" + usage +
                         " [--help | --version]\n");
  }
}

// The options parser alone, on a program with two value options.
struct OptionCase {
  std::vector<std::string> args;
  int status;          // -1: the program runs
  const char* csv;     // value of --csv after parsing, or nullptr
  const char* error;   // the first line on standard error, or ""
  bool check = false;  // the flag --check given
};

class ValueOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(ValueOptions, ParsesOrRefuses) {
  const OptionCase& c = GetParam();
  const common::ProgramHelp help = {"prog", "purpose", "reads\n", "writes\n"};
  const std::vector<common::ValueOption> options = {
      {"--csv", "FILE", "  csv\n"}, {"--pout-error", "FILE", "  table\n"}, common::kCheckOption};
  std::vector<std::string> words = {"prog"};
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  common::OptionValues values;
  testing::internal::CaptureStderr();
  const int status = common::answer_command_line(static_cast<int>(argv.size()), argv.data(), help,
                                                 options, &values);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status);
  if (c.csv) {
    ASSERT_NE(values.get("--csv"), nullptr);
    EXPECT_STREQ(values.get("--csv"), c.csv);
  } else {
    EXPECT_EQ(values.get("--csv"), nullptr);
  }
  EXPECT_EQ(err.substr(0, err.find('\n')), c.error);
  if (c.status == -1) {
    EXPECT_EQ(values.has("--check"), c.check);
  }
  if (c.status == 2) {
    EXPECT_NE(err.find("\nUsage: prog [--csv FILE] [--pout-error FILE] [--check] [--help | "
                       "--version]\n"),
              std::string::npos)
        << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueOptions,
    testing::Values(
        OptionCase{{}, -1, nullptr, ""}, OptionCase{{"--csv", "out.csv"}, -1, "out.csv", ""},
        OptionCase{{"--csv=out.csv"}, -1, "out.csv", ""},
        OptionCase{{"--pout-error", "e", "--csv", "c"}, -1, "c", ""},
        // a value that looks like an option is still the value
        OptionCase{{"--csv", "--help"}, -1, "--help", ""},
        OptionCase{{"--csv"}, 2, nullptr, "prog: option --csv needs a value (FILE)"},
        OptionCase{{"--csv="}, 2, nullptr, "prog: option --csv needs a value (FILE)"},
        OptionCase{{"--csv", "a", "--csv", "b"}, 2, "a", "prog: option --csv given twice"},
        // a prefix of an option is not the option
        OptionCase{{"--cs", "a"}, 2, nullptr, "prog: unknown argument '--cs'"},
        OptionCase{{"--csvx=a"}, 2, nullptr, "prog: unknown argument '--csvx=a'"},
        OptionCase{{"--csv", "a", "extra"}, 2, "a", "prog: unknown argument 'extra'"},
        OptionCase{{"--help", "--csv"}, 2, nullptr, "prog: unknown argument '--csv'"},
        // a flag takes no value: the next word is an argument of its own
        OptionCase{{"--check", "--csv", "c"}, -1, "c", "", true},
        OptionCase{{"--check=yes"}, 2, nullptr, "prog: option --check takes no value"},
        OptionCase{{"--check", "--check"}, 2, nullptr, "prog: option --check given twice"},
        OptionCase{{"--check", "x"}, 2, nullptr, "prog: unknown argument 'x'"}));

INSTANTIATE_TEST_SUITE_P(EveryProgram, CommandLine, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
