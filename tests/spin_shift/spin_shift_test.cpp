// spin_shift_tb151 run end to end on small old tables; every expected line below is
// derived by hand from the mapping: old (row i, spin s) -> new (i / 10, s + 10.5) for even
// i <= 50, new spins below 10.5 from old spin 0, 28 spins x 26 rows per table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "action_table.h"
#include "programs.h"
#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

const char* const kNew[] = {"new_151tb_a.act", "new_151tb_b.act", "new_151tb_c.act",
                            "new_151tb_d.act"};

// Old tables built to hit each rule once.
const char kOldA[] =
    "0.0  0.0  7.0\n"    // row 0, spin 0: fills the new spins 1.5 .. 9.5 of row 0
    "0.0  1.0  1.25\n"   // replaced below
    "0.25  3.5  2.5\n"   // 0.25 MeV -> row 2, spin 3 -> new 13.5
    "0.3  1.0  9.0\n"    // row 3: odd, not carried over
    "0.0  2.0  8.0\n"    // even spin: not carried over in a
    "0.0  1.0  1.5\n"    // the later line for row 0, spin 1 wins -> new 11.5
    "5.0  45.0  4.5\n";  // row 50, spin 45 -> the last line, new 55.5
const char kOldB[] =
    "0.0  1.0  3.0\n"    // odd spin: not carried over in b; spin 0 never given
    "0.0  10.5  6.0\n";  // spin 10 -> new 20.5
const char kOldC[] =
    "0.0  0.0  2.0\n"
    "0.0  3.0  4.0\n";  // spin 3 -> new 13.5
const char kOldD[] =
    "0.0  0.0  1.0\n"
    "0.2  44.0  5.0\n"  // row 2, spin 44 -> new 54.5, the last spin of d
    "0.2  45.0  5.5\n"  // odd spin: not carried over in d
    "5.0  0.5  3.0";    // last line without its newline: row 50, spin 0

class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    box.write("tb151a_action.act", kOldA);
    box.write("tb151b_action.act", kOldB);
    box.write("tb151c_action.act", kOldC);
    box.write("tb151d_action.act", kOldD);
  }
  Sandbox box;
};

long count_newlines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

TEST_F(Converter, EveryTableHas728LinesAndTheStatedEnding) {
  RunResult r = box.run("spin_shift_tb151");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  for (const char* name : kNew) EXPECT_EQ(count_newlines(box.read(name)), 728) << name;
  std::string b = box.read("new_151tb_b.act");
  EXPECT_EQ(b.substr(b.size() - 2), "\n ");  // newline plus one blank
  std::string c = box.read("new_151tb_c.act");
  EXPECT_EQ(c.substr(c.size() - 32), "\n5.000000  55.500000  0.000000 \n");
}

TEST_F(Converter, TableAMapsSpinsAndPrintsLowSpinsWithTwoDecimals) {
  ASSERT_EQ(box.run("spin_shift_tb151").status, 0);
  std::string text = box.read("new_151tb_a.act");
  std::vector<std::string> a = lines_of(text);
  ASSERT_EQ(a.size(), 728u);
  EXPECT_EQ(a[0], "0.000000  1.50  7.000000 ");
  EXPECT_EQ(a[1], "0.000000  3.50  7.000000 ");
  EXPECT_EQ(a[4], "0.000000  9.50  7.000000 ");
  EXPECT_EQ(a[5], "0.000000  11.500000  1.500000 ");  // later line of the cell
  EXPECT_EQ(a[6], "0.000000  13.500000  0.000000 ");
  EXPECT_EQ(a[27], "0.000000  55.500000  0.000000 ");
  EXPECT_EQ(a[28], "0.200000  1.50  0.000000 ");       // row 2 has no spin 0
  EXPECT_EQ(a[34], "0.200000  13.500000  2.500000 ");  // from 0.25 MeV
  EXPECT_EQ(a[56], "0.400000  1.50  0.000000 ");
  EXPECT_EQ(a[727], "5.000000  55.500000  4.500000 ");
  // Row 3 (0.3 MeV) and the even spin of a are dropped.
  EXPECT_EQ(text.find("9.000000"), std::string::npos);
  EXPECT_EQ(text.find("8.000000"), std::string::npos);
  EXPECT_EQ(text.find("1.250000"), std::string::npos);
}

TEST_F(Converter, TableBStartsEveryLineAfterAHighSpinWithABlank) {
  ASSERT_EQ(box.run("spin_shift_tb151").status, 0);
  std::vector<std::string> b = lines_of(box.read("new_151tb_b.act"));
  ASSERT_EQ(b.size(), 729u);  // 728 lines and the lone blank after the last newline
  // No spin 0 in the old table: the low spins carry 0.
  EXPECT_EQ(b[0], "0.000000  0.500000  0.000000 ");
  EXPECT_EQ(b[4], "0.000000  8.500000  0.000000 ");
  EXPECT_EQ(b[5], "0.000000  10.500000  0.000000 ");
  EXPECT_EQ(b[6], " 0.000000  12.500000  0.000000 ");
  EXPECT_EQ(b[10], " 0.000000  20.500000  6.000000 ");
  EXPECT_EQ(b[27], " 0.000000  54.500000  0.000000 ");
  EXPECT_EQ(b[28], " 0.200000  0.500000  0.000000 ");  // first line of the next row
  EXPECT_EQ(b[29], "0.200000  2.500000  0.000000 ");
  EXPECT_EQ(b[727], " 5.000000  54.500000  0.000000 ");
  EXPECT_EQ(b[728], " ");
}

TEST_F(Converter, TableCStartsLinesAfterALowSpinWithABlank) {
  ASSERT_EQ(box.run("spin_shift_tb151").status, 0);
  std::vector<std::string> c = lines_of(box.read("new_151tb_c.act"));
  ASSERT_EQ(c.size(), 728u);
  EXPECT_EQ(c[0], "0.000000  1.500000  2.000000 ");
  EXPECT_EQ(c[1], " 0.000000  3.500000  2.000000 ");
  EXPECT_EQ(c[4], " 0.000000  9.500000  2.000000 ");
  EXPECT_EQ(c[5], " 0.000000  11.500000  0.000000 ");
  EXPECT_EQ(c[6], "0.000000  13.500000  4.000000 ");
  EXPECT_EQ(c[28], "0.200000  1.500000  0.000000 ");
  EXPECT_EQ(c[29], " 0.200000  3.500000  0.000000 ");
}

TEST_F(Converter, TableDKeepsEvenSpinsAndTheSpinZeroFill) {
  ASSERT_EQ(box.run("spin_shift_tb151").status, 0);
  std::vector<std::string> d = lines_of(box.read("new_151tb_d.act"));
  ASSERT_EQ(d.size(), 728u);
  EXPECT_EQ(d[0], "0.000000  0.500000  1.000000 ");
  EXPECT_EQ(d[5], "0.000000  10.500000  1.000000 ");  // new 10.5 is old spin 0 itself
  EXPECT_EQ(d[55], "0.200000  54.500000  5.000000 ");
  EXPECT_EQ(d[700], "5.000000  0.500000  3.000000 ");
  EXPECT_EQ(d[704], "5.000000  8.500000  3.000000 ");
  EXPECT_EQ(d[705], "5.000000  10.500000  3.000000 ");
  EXPECT_EQ(d[706], "5.000000  12.500000  0.000000 ");
  EXPECT_EQ(box.read("new_151tb_d.act").find("5.500000 \n"), std::string::npos);
}

TEST_F(Converter, TraceOnStandardError) {
  RunResult r = box.run("spin_shift_tb151");
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> e = lines_of(r.err);
  // 8 file lines, 2 around the creation, per row 28 traces + 10 low lines (b, d pass)
  // and 28 traces + 10 low lines + 23 high lines of a (a, c pass).
  ASSERT_EQ(e.size(), 8u + 2u + 26u * 38u + 26u * 61u);
  const std::vector<std::string> head = {
      "Opening tb151a_action.act",
      "tb151a_action.act closed ",
      "Opening tb151b_action.act",
      "tb151b_action.act closed ",
      "Opening tb151c_action.act",
      "tb151c_action.act closed ",
      "Opening tb151d_action.act",
      "tb151d_action.act closed ",
      "opening new files ",
      "new files opened",
      "0.000000  0.500000 ",
      "0.000000  0.500000  0.000000 ",
      "0.000000  0.500000  1.000000 ",
  };
  for (size_t k = 0; k < head.size(); ++k) EXPECT_EQ(e[k], head[k]) << k;
  // j = 10 and 12: high lines of b and d are not traced.
  EXPECT_EQ(e[25], "0.000000  10.500000 ");
  EXPECT_EQ(e[26], "0.000000  12.500000 ");
  // The a, c pass: low lines of a traced with six decimals, high lines of a traced.
  size_t p2 = 10 + 26 * 38;
  EXPECT_EQ(e[p2], "0.000000  1.500000 ");
  EXPECT_EQ(e[p2 + 1], "0.000000  1.500000  7.000000 ");
  EXPECT_EQ(e[p2 + 2], "0.000000  1.500000  2.000000 ");
  EXPECT_EQ(e[p2 + 15], "0.000000  11.500000 ");
  EXPECT_EQ(e[p2 + 16], "0.000000  11.500000  1.500000 ");
  EXPECT_EQ(e[p2 + 17], "0.000000  13.500000 ");
  EXPECT_EQ(e.back(), "5.000000  55.500000  4.500000 ");
}

// The new tables read back through the action reader: a, c and d load; b is rejected at
// the blank after its last newline, once all its real lines are stored.
TEST_F(Converter, NewTablesReadBackThroughTheActionReader) {
  ASSERT_EQ(box.run("spin_shift_tb151").status, 0);
  struct Case {
    const char* name;
    bool accepted;
    int exc, spin;
    double value;
  };
  const Case cases[] = {
      {"new_151tb_a.act", true, 0, 1, 7.0},  // "1.50" reads as spin 1.5
      {"new_151tb_b.act", false, 0, 20, 6.0},
      {"new_151tb_c.act", true, 0, 13, 4.0},  // leading blanks are white space
      {"new_151tb_d.act", true, 2, 54, 5.0},
  };
  for (const Case& c : cases) {
    std::vector<double> action(200 * 200, 0.0);
    FILE* in = std::fopen((box.work() + "/" + c.name).c_str(), "r");
    ASSERT_NE(in, nullptr);
    tables::ActionReader cfg{c.name, 10.0, 200, 200, false, false, tables::OutOfRange::fail};
    tables::ActionRead res;
    testing::internal::CaptureStderr();
    bool ok = tables::read_action_table(cfg, in, action.data(), &res);
    std::string err = testing::internal::GetCapturedStderr();
    std::fclose(in);
    EXPECT_EQ(ok, c.accepted) << c.name;
    EXPECT_EQ(res.lines, 728) << c.name;
    EXPECT_EQ(action[c.exc * 200 + c.spin], c.value) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(err.substr(0, err.find('\n') + 1),
                std::string("Wrong format table ") + c.name + "  \n");
    }
  }
}

// Every failure ends with status 1 before any new table exists.
struct Failure {
  const char* label;
  const char* table;  // old table to replace (nullptr: to remove)
  const char* content;
  const char* message;  // expected end of standard error
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.label; }

class ConverterFailure : public Converter, public ::testing::WithParamInterface<Failure> {};

TEST_P(ConverterFailure, EndsWithStatusOneAndNoNewTable) {
  const Failure& f = GetParam();
  if (f.content)
    box.write(f.table, f.content);
  else
    std::remove((box.work() + "/" + f.table).c_str());
  RunResult r = box.run("spin_shift_tb151");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(testing_support::ends_with_report(r.err, f.message, f.table)) << r.err;
  // Tables read before the failing one were announced as closed.
  EXPECT_NE(r.err.find("tb151b_action.act closed \n"), std::string::npos);
  for (const char* name : kNew) EXPECT_FALSE(box.exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    OldTables, ConverterFailure,
    ::testing::Values(
        Failure{"Missing", "tb151c_action.act", nullptr, "Unable to find file!!!!!!!!!\n"},
        Failure{"BlankLine", "tb151c_action.act", "0.0  0.0  2.0\n\n0.2  0.0  1.0\n",
                "Wrong format table tb151c_action.act  \n"},
        Failure{"RowAbove999", "tb151d_action.act", "0.0  0.0  1.0\n100.0  0.0  1.0\n",
                "tb151d_action.act lies outside the table store (1000 excitation x 1000 spin "
                "cells), exiting\n"},
        Failure{"NegativeSpin", "tb151d_action.act", "0.0  -0.5  1.0\n",
                "tb151d_action.act lies outside the table store (1000 excitation x 1000 spin "
                "cells), exiting\n"},
        Failure{"SpinAbove999", "tb151d_action.act", "0.0  1000.0  1.0\n",
                "tb151d_action.act lies outside the table store (1000 excitation x 1000 spin "
                "cells), exiting\n"}),
    [](const ::testing::TestParamInfo<Failure>& param_info) { return param_info.param.label; });

TEST_F(Converter, NewTableThatCannotBeCreatedIsReported) {
  ASSERT_EQ(mkdir((box.work() + "/new_151tb_c.act").c_str(), 0700), 0);
  RunResult r = box.run("spin_shift_tb151");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to create file new_151tb_c.act\n"), std::string::npos);
  EXPECT_EQ(r.err.find("new files opened"), std::string::npos);
}

// The records and the programs the build adds (sd_add_program in spin_shift/CMakeLists.txt)
// are the same list: a program without a record, or a record without a program, fails.
TEST(Records, OneProgramPerRecordAndOneRecordPerProgram) {
  std::set<std::string> built, recorded;
  std::stringstream list(SPIN_SHIFT_PROGRAMS);
  for (std::string name; std::getline(list, name, ',');) built.insert(name);
  for (const spin_shift::ConverterConfig* record : spin_shift::all_programs()) {
    EXPECT_TRUE(recorded.insert(record->help.name).second) << record->help.name;
    EXPECT_EQ(spin_shift::find_program(record->help.name), record);
  }
  EXPECT_EQ(built, recorded);
}

}  // namespace
