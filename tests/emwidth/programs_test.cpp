// End-to-end runs of the four EM-width programs in a temporary directory on hand-made
// minima tables. Expected lines were worked out by hand from the formulae (calculator,
// same operation order), anchored on the reference values Q(0.45, 0) = 1019.978 e fm^2,
// level density 330.6269 /MeV at U = 1 MeV, E2_SD(I = 30) = 1.87056e-09 MeV.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"
#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

const std::string kHeader =
    "spin  |  exc    |  E2_ND*1e8    | E1_ND*1e8    | sum*1e8  | E2_SD*1e8    |  tot_lev  | "
    "tot_levSD \n";

// One ND minimum (number 1) and SD states at spins 28 and 30. At spin 30 the ND minimum
// lies 1.0 MeV below the SD state with gamma-ray energy 0.5 MeV; at spin 28 it lies
// 1.4 MeV below, but its row is the first of the table, so it has no gamma-ray energy.
const char* kOneMinimum =
    "1 28.0 -0.5 0.0 0.45 0.0\n"
    "1 30.0  0.0 0.0 0.45 0.0\n"
    "31 28.0 0.9 0.0 0.45 0.0\n"
    "31 30.0 1.0 0.0 0.45 0.0\n";

TEST(Pb196a, EmwidthTableStandardOutputAndCheckFile) {
  Sandbox box;
  box.write("pb196a.total", kOneMinimum);
  RunResult r = box.run("emwidth_pb196a");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Opening pb196a.total\n");
  auto l = lines_of(box.read("pb196_confa_EMwidth_check"));
  ASSERT_EQ(l.size(), 52u);
  EXPECT_EQ(
      l[0],
      " 30.000000  0  0.0975332034  0.0062942481  0.1038274516  0.187056  330.626916  1.000000");
  EXPECT_EQ(l[5],
            " 30.000000  1000  0.0975332034  0.0356056443  0.1331388477  0.187056  "
            "8392.231071  44.197815");
  EXPECT_EQ(l[25],
            " 30.000000  5000  0.0975332034  0.5550370645  0.6525702680  0.187056  "
            "60039163.331332  87198.121384");
  EXPECT_EQ(
      l[26],
      " 28.000000  0  0.0000000000  0.0145970115  0.0145970115  0.131155  1331.612291  1.000000");
  EXPECT_EQ(l[51],
            " 28.000000  5000  0.0000000000  0.6522195232  0.6522195232  0.131155  "
            "122679340.332501  87198.121384");

  const std::string out_head = kHeader + "3  31 \n\nfirst SD !!!\nspin 30.000000  exc 1.000000 \n";
  EXPECT_EQ(r.out.substr(0, out_head.size()), out_head);
  EXPECT_EQ(r.out.substr(r.out.size() - 6), "1  1 \n");

  const std::string quad_block =
      " minimo numero: 31 \n"
      "gamma: 0.000000  angle: 0.523599 coseno:0.866025 \n"
      "R: 7.306204 factor:2476.124489 eps: 0.450000 beta: 0.475650 cos:0.866025 \n"
      "quadrupole 1019.977534 \n"
      "-------------\n";
  const std::string check_head =
      "\n" + quad_block + "\n" + quad_block +
      " quadrupole=1019.977534 G_E2 =0.000000 \n"
      "current_spin = 30.000000 current energy = 1.000000 \n"
      "\n"
      " minimo numero: 1 \n"
      "gamma: 0.000000  angle: 0.523599 coseno:0.866025 \n"
      "R: 7.306204 factor:2476.124489 eps: 0.450000 beta: 0.475650 cos:0.866025 \n"
      "quadrupole 1019.977534 \n"
      "-------------\n"
      "minimum identification : 1 \n"
      "quadrupole 1019.977534 \n"
      "num 0  energy=curr_en - E_ND= 1.000000 \n"
      "j 0 egamma: 0.500000 \n"
      "number of ND minima found:1 \n"
      "Q=1019.977534 ,  E2*1e8 =0.097533  E1*1e8=0.006294 level_density = 330.626916 \n"
      " #: 0  E_2*level = 32.247102 tot_level=330.626916 ave_E2 =32.247102  \n"
      "tot_lev 330.626916 ave_E2= 32.247102 \n" +
      kHeader +
      " 30.000000  0  0.0975332034  0.0062942481  0.1038274516  0.187056  330.626916  1.000000\n"
      "\n"
      "#: 0  E_2*level = 66.048193 tot_level=677.186749 ave_E2 =66.048193  \n";
  std::string check = box.read("check_minima_confa");
  EXPECT_EQ(check.substr(0, check_head.size()), check_head);
}

// Only the rows numbered 24 are ND minima; the row numbered 29 prints "ok" once.
TEST(Pb196dSd24, OnlyMinimaNumbered24) {
  Sandbox box;
  box.write("pb196d_min24.total",
            "24 28.0 -0.6 0 0.30 0\n"
            "24 30.0  0.0 0 0.30 0\n"
            "29 30.0  0.5 0 0.45 0\n"
            "1 30.0   0.2 0 0.45 0\n"
            "31 30.0 1.0 0 0.45 0\n");
  RunResult r = box.run("emwidth_pb196d_sd24");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Opening pb196d_min24.total\n");
  auto l = lines_of(box.read("pb196_confd_min24_EMwidth"));
  ASSERT_EQ(l.size(), 26u);
  EXPECT_EQ(
      l[0],
      " 30.000000  0  0.1078639203  0.0062942481  0.1141581685  0.187056  330.626916  1.000000");
  EXPECT_EQ(l[25],
            " 30.000000  5000  0.1078639203  0.5550370645  0.6629009849  0.187056  "
            "60039163.331332  87198.121384");
  EXPECT_NE(r.out.find("num 0  energy 1.000000 \n"), std::string::npos);
  EXPECT_EQ(r.out.find("num 1  energy"), std::string::npos);
  EXPECT_NE(r.out.find("\nok \n"), std::string::npos);
  EXPECT_NE(r.out.find("num =0  E2=0.000000   E1=0.000000   level=330.626916   \n"),
            std::string::npos);
  EXPECT_FALSE(box.exists("check_minima_confa"));
}

// The minima table comes from the parent directory; a = 196/10.15 per MeV.
TEST(Pb196dDen10, ReadsFromTheParentDirectory) {
  Sandbox box;
  box.write("pb196d.total", "garbage\n");  // the working directory's copy is not read
  box.write("../pb196d.total",
            "1 28.0 -0.5 0 0.45 0\n"
            "1 30.0  0.0 0 0.45 0\n"
            "31 30.0 1.0 0 0.45 0\n");
  RunResult r = box.run("emwidth_pb196d_den10");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Opening ../pb196d.total\n");
  auto l = lines_of(box.read("pb196_confd_newa_EMwidth"));
  ASSERT_EQ(l.size(), 26u);
  EXPECT_EQ(
      l[0],
      " 30.000000  0  0.0975332034  0.0114125843  0.1089457877  0.187056  115.550907  1.000000");
  EXPECT_EQ(l[25],
            " 30.000000  5000  0.0975332034  1.0063802929  1.1039134963  0.187056  "
            "4193948.490725  87198.121384");
  EXPECT_NE(r.out.find("tot_lev 115.550907 \n"), std::string::npos);
}

// Three minima below the SD state at spin 30.5: three lines per exc value.
TEST(Tb151c, ThreeLinesPerExcitation) {
  Sandbox box;
  box.write("tb151c.total",
            "1 28.5 -0.4 0 0.5 0\n"
            "1 30.5  0.0 0 0.5 0\n"
            "2 28.5 -0.2 0 0.4 0\n"
            "2 30.5  0.3 0 0.4 0\n"
            "3 28.5  0.1 0 0.3 0\n"
            "3 30.5  0.5 0 0.3 0\n"
            "31 30.5 1.0 0 0.6 0\n");
  RunResult r = box.run("emwidth_tb151c");
  EXPECT_EQ(r.status, 0);
  auto l = lines_of(box.read("tb151_confc_EMwidth"));
  ASSERT_EQ(l.size(), 78u);
  const std::vector<std::string> exc0 = {
      " 30.500000  0  0.0175157452  0.0088918910  0.0264076363  0.310456  21.969936  1.000000",
      " 30.500000  0  0.0101315628  0.0011551973  0.0112867601  0.310456  30.971652  1.000000",
      " 30.500000  0  0.0009319823  0.0002195346  0.0011515169  0.310456  35.714736  1.000000"};
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 3), exc0);
  EXPECT_EQ(l[3].substr(0, 16), " 30.500000  200 ");
}

// Unreadable or malformed input, for every program of the subsystem (the files come from
// its record): message, exit status 1, no output file.
class BadInput : public testing::TestWithParam<const emwidth::EmWidthConfig*> {
 protected:
  const emwidth::EmWidthConfig& record = *GetParam();
  void expect_no_output(const Sandbox& box) const {
    EXPECT_FALSE(box.exists(record.output_name));
    if (record.check_name[0] != '\0') {
      EXPECT_FALSE(box.exists(record.check_name));
    }
  }
};

TEST_P(BadInput, MissingTable) {
  Sandbox box;
  RunResult r = box.run(record.help.name);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      testing_support::ends_with_report(r.err, "Unable to find file!!!!!!!!!\n", record.input_name))
      << r.err;
  expect_no_output(box);
}

TEST_P(BadInput, WrongFormatLine) {
  Sandbox box;
  const std::string name = record.input_name;
  box.write(name, "31 30 1.0 0 0.45 0\n\n");
  RunResult r = box.run(record.help.name);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Opening " + name + "\nWrong format table " + name + "  \n" + name +
                       " line 2: expected 6 numbers, read 0\n");
  expect_no_output(box);
}

INSTANTIATE_TEST_SUITE_P(EveryRecord, BadInput, testing::ValuesIn(emwidth::all_programs()),
                         [](const testing::TestParamInfo<const emwidth::EmWidthConfig*>& p) {
                           return std::string(p.param->help.name);
                         });

// The records and the programs the build adds (sd_add_program in emwidth/CMakeLists.txt)
// are the same list: a program without a record, or a record without a program, fails.
TEST(Records, OneProgramPerRecordAndOneRecordPerProgram) {
  std::set<std::string> built, recorded;
  std::stringstream list(EMWIDTH_PROGRAMS);  // "emwidth_pb196a,emwidth_pb196d_sd24,..."
  for (std::string name; std::getline(list, name, ',');) built.insert(name);
  for (const emwidth::EmWidthConfig* record : emwidth::all_programs()) {
    EXPECT_TRUE(recorded.insert(record->help.name).second)
        << "two records named " << record->help.name;
    EXPECT_EQ(emwidth::find_program(record->help.name), record);
  }
  EXPECT_EQ(built, recorded);
  EXPECT_EQ(emwidth::find_program("emwidth"), nullptr);
}

// --help names the files the record reads and writes.
TEST(Records, HelpNamesTheRecordsFiles) {
  for (const emwidth::EmWidthConfig* record : emwidth::all_programs()) {
    SCOPED_TRACE(record->help.name);
    EXPECT_NE(std::string(record->help.reads).find(std::string("  ") + record->input_name + " "),
              std::string::npos);
    EXPECT_NE(std::string(record->help.writes).find(std::string("  ") + record->output_name + " "),
              std::string::npos);
    if (record->check_name[0] != '\0') {
      EXPECT_NE(std::string(record->help.writes).find(record->check_name), std::string::npos);
    }
  }
}

// An EMwidth table that cannot be created (a directory holds its name): message naming
// it, exit status 1, and no check file either.
TEST(Pb196a, UncreatableOutputIsAnError) {
  Sandbox box;
  box.write("pb196a.total", kOneMinimum);
  ASSERT_EQ(std::system(("mkdir '" + box.work() + "/pb196_confa_EMwidth_check'").c_str()), 0);
  RunResult r = box.run("emwidth_pb196a");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Opening pb196a.total\nUnable to create file pb196_confa_EMwidth_check\n"
            "pb196_confa_EMwidth_check: Is a directory\n");
  EXPECT_FALSE(box.exists("check_minima_confa"));
}

}  // namespace
