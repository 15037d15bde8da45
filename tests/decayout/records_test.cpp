// The records of the decay-out evaluators (decayout/programs.h) against the programs the
// build adds and against what those programs do: one test loops over every record, so a
// program added with its record is checked here too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"
#include "run_program.h"

namespace {

using decayout::Program;
using testing_support::RunResult;
using testing_support::Sandbox;

// The files a record names: the EMwidth table it reads first, and what it writes.
struct Files {
  std::string first_input;
  std::vector<std::string> outputs;
};

Files files_of(const Program& program) {
  struct Visitor {
    Files operator()(const decayout::Config* c) const {
      Files f{c->emwidth_table, {c->decayout_table}};
      if (c->detail_list) f.outputs.push_back(c->detail_list);
      return f;
    }
    Files operator()(const decayout::CurveConfig* c) const {
      return {c->emwidth.name, {c->curve_file}};
    }
    Files operator()(const decayout::WidthParamsConfig* c) const {
      return {c->emwidth.name, {c->param_file, c->ratio_file}};
    }
  };
  return std::visit(Visitor{}, program);
}

std::string name_of(const Program& program) { return decayout::help_of(program).name; }

// The records and the programs the build adds (sd_add_program in decayout/CMakeLists.txt)
// are the same list: a program without a record, or a record without a program, fails.
TEST(Records, OneProgramPerRecordAndOneRecordPerProgram) {
  std::set<std::string> built, recorded;
  std::stringstream list(DECAYOUT_PROGRAMS);  // "decayout_pb196a,decayout_pb196b,..."
  for (std::string name; std::getline(list, name, ',');) built.insert(name);
  for (const Program& program : decayout::all_programs()) {
    EXPECT_TRUE(recorded.insert(name_of(program)).second)
        << "two records named " << name_of(program);
    EXPECT_EQ(decayout::find_program(name_of(program)), &program);
  }
  EXPECT_EQ(built, recorded);
  EXPECT_EQ(decayout::find_program("decayout"), nullptr);
}

class EveryRecord : public testing::TestWithParam<Program> {};

// Run where none of its inputs is: the message about the first table of the record,
// status 1, no output file.
TEST_P(EveryRecord, EmptyDirectoryEndsAtTheFirstTable) {
  const Files files = files_of(GetParam());
  Sandbox box;
  RunResult r = box.run(name_of(GetParam()));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      testing_support::ends_with_report(r.err, "Unable to find file!!!!!!!!!\n", files.first_input))
      << r.err;
  for (const std::string& out : files.outputs) EXPECT_FALSE(box.exists(out)) << out;
}

// A GOE-table evaluator's record holds no path: the program supplies it, and its --help
// names the variable and the build-time path. The other programs have no such section.
TEST_P(EveryRecord, GoeTablePathComesFromTheProgram) {
  const Program& program = GetParam();
  Sandbox box;
  RunResult r = box.run_with_args(name_of(program), {"--help"});
  ASSERT_EQ(r.status, 0);
  const std::string section = std::string("\nEnvironment:\n  GOE_TABLE_PATH ");
  if (decayout::reads_goe_table_path(program)) {
    EXPECT_EQ(std::get<const decayout::Config*>(program)->goe_table, nullptr);
    EXPECT_NE(r.out.find(section), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("build time, ") + BUILD_GOE_TABLE_PATH + "\n"),
              std::string::npos)
        << r.out;
  } else {
    EXPECT_EQ(r.out.find("Environment:"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, EveryRecord, testing::ValuesIn(decayout::all_programs()),
                         [](const testing::TestParamInfo<Program>& p) { return name_of(p.param); });

// decayout_pb196a and decayout_pb196b are the GOE-table evaluators whose path is chosen
// at build and run time; decayout_curve_tb151b reads its GOE table under a fixed name.
TEST(Records, GoeTableEvaluators) {
  std::vector<std::string> names;
  for (const Program& program : decayout::all_programs())
    if (decayout::reads_goe_table_path(program)) names.push_back(name_of(program));
  EXPECT_EQ(names, (std::vector<std::string>{"decayout_pb196a", "decayout_pb196b"}));
}

// GOE_TABLE_PATH set and not empty wins; empty or unset leaves the build-time path.
TEST(GoeTablePath, VariableWhenSetAndNotEmpty) {
  const char* build_time = "/build/time/p.out";
  ASSERT_EQ(setenv("GOE_TABLE_PATH", "/run/time/p.out", 1), 0);
  EXPECT_STREQ(decayout::goe_table_path(build_time), "/run/time/p.out");
  ASSERT_EQ(setenv("GOE_TABLE_PATH", "", 1), 0);
  EXPECT_STREQ(decayout::goe_table_path(build_time), build_time);
  ASSERT_EQ(unsetenv("GOE_TABLE_PATH"), 0);
  EXPECT_STREQ(decayout::goe_table_path(build_time), build_time);
}

}  // namespace
