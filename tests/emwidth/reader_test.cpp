// The minima table reader on the line shapes it meets: blank lines, missing or extra
// fields, integers written with a point, overlong lines and tables beyond 500 rows.
#include <gtest/gtest.h>

#include <string>

#include "scan_support.h"

namespace {

using emwidth::table_a;
using emwidth_test::load;

struct ReadCase {
  const char* name;
  std::string text;
  bool ok;
  int rows;
};

class ReaderCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReaderCases, StatusRowsAndMessage) {
  const ReadCase& c = GetParam();
  testing::internal::CaptureStderr();
  EXPECT_EQ(load(c.text, "pb196a.total"), c.ok);
  std::string err = testing::internal::GetCapturedStderr();
  if (c.ok)
    EXPECT_EQ(err, "");
  else  // the old message, then the line and what is wrong with it
    EXPECT_EQ(err.substr(0, err.find('\n') + 1) + err.substr(err.find('\n') + 1, 18),
              "Wrong format table pb196a.total  \npb196a.total line ")
        << err;
  if (c.ok) {
    EXPECT_EQ(emwidth::lines_a, c.rows);
  }
}

const std::string kRow = "1 30.0 0.5 7.0 0.45 10.0\n";

INSTANTIATE_TEST_SUITE_P(
    MinimaTable, ReaderCases,
    testing::Values(ReadCase{"Empty", "", true, 0}, ReadCase{"TwoRows", kRow + kRow, true, 2},
                    ReadCase{"LastLineWithoutNewline", kRow + "31 30 1 0 0.4 0", true, 2},
                    ReadCase{"TabsAndLeadingBlanks", "  \t1\t30\t0.5\t7\t0.45\t10  \n", true, 1},
                    ReadCase{"SevenNumbers", "1 30 0.5 7 0.45 10 99\n", true, 1},
                    ReadCase{"SecondNewlineAtEnd", kRow + "\n", false, 0},
                    ReadCase{"BlankLineInside", kRow + "\n" + kRow, false, 0},
                    ReadCase{"WhiteSpaceOnly", kRow + "   \t \n", false, 0},
                    ReadCase{"FiveNumbers", kRow + "1 30 0.5 7 0.45\n", false, 0},
                    ReadCase{"TextField", "1 30 x 7 0.45 10\n", false, 0}),
    [](const testing::TestParamInfo<ReadCase>& c) { return std::string(c.param.name); });

TEST(Reader, FieldsGoToTheirSlots) {
  ASSERT_TRUE(load("24 30.0 -0.25 7.5 0.45 12.5\n"));
  const emwidth::MinimumRow& r = table_a[0];
  EXPECT_EQ(r.number, 24);
  EXPECT_EQ(r.spin, 30.0);
  EXPECT_EQ(r.energy, -0.25);
  EXPECT_EQ(r.aux, 7.5);
  EXPECT_EQ(r.eps, 0.45);
  EXPECT_EQ(r.gamma, 12.5);
}

// The minimum's number is an integer column: "31.0" used to stop the integer at the point
// and shift every later field, and a number beyond the int range wrapped (4294967327 onto
// 31, turning an ND row into an SD row). Both are format errors naming line and column.
TEST(Reader, NumberColumnTakesIntegersOnly) {
  const struct {
    const char* line;
    const char* detail;
  } cases[] = {
      {"31.0 30 1.5 7 0.45 10\n", "x.total line 2: column 1: '31.0' is not an integer\n"},
      {"4294967327 30 1.5 7 0.45 10\n",
       "x.total line 2: column 1: '4294967327' is outside the integer range\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(kRow + c.line, "x.total")) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Wrong format table x.total  \n") + c.detail);
  }
  ASSERT_TRUE(load("-2147483648 30 1.5 7 0.45 10\n+31 30 1.5 7 0.45 10\n"));
  EXPECT_EQ(table_a[0].number, -2147483647 - 1);
  EXPECT_EQ(table_a[1].number, 31);
}

// A spin or energy that is not finite (a failed minimum search writes nan; 1e999 reads as
// inf) used to drop that minimum silently from its spin; a number with text stuck to it
// was read as far as it parsed. Both are format errors naming line, column and token; the
// other columns must be whole number tokens as well, and text after the sixth number,
// separated by white space, stays ignored.
TEST(Reader, SpinAndEnergyMustBeFiniteAndEveryNumberWhole) {
  const struct {
    const char* line;
    const char* detail;  // nullptr: the row is read
  } cases[] = {
      {"24 nan 1.5 7 0.45 10\n", "column 2: 'nan' is not a finite number"},
      {"24 30 nan 7 0.45 10\n", "column 3: 'nan' is not a finite number"},
      {"24 30 -inf 7 0.45 10\n", "column 3: '-inf' is not a finite number"},
      {"24 30 1e999 7 0.45 10\n", "column 3: '1e999' is not a finite number"},
      {"24 inf 1.5 7 0.45 10\n", "column 2: 'inf' is not a finite number"},
      {"24 30 6.1x8680 7 0.45 10\n", "column 3: '6.1x8680' is not a finite number"},
      {"24 30 6,188680 7 0.45 10\n", "column 3: '6,188680' is not a finite number"},
      {"24 30 6.18868O 7 0.45 10\n", "column 3: '6.18868O' is not a finite number"},
      {"24 30 1.5 7 0.45 10.5;\n", "column 6: '10.5;' is not a number"},
      {"24 30 1.5 7x 0.45 10\n", "column 4: '7x' is not a number"},
      {"24 30 1.5 7 0.45 nan\n", nullptr},          // gamma: not one of the quantities that must be
      {"24 30 1.5 7 0.45 10 6.1x8680\n", nullptr},  // finite; text after the sixth
      {"24 30 1.5 7 0.45 10\t# comment\n", nullptr},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(kRow + c.line, "x.total"), c.detail == nullptr) << c.line;
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.detail)
      EXPECT_EQ(err,
                std::string("Wrong format table x.total  \nx.total line 2: ") + c.detail + "\n");
    else
      EXPECT_EQ(err, "") << c.line;
  }
  ASSERT_TRUE(load("24 30 1.5 7 0.45 10 6.1x8680\n"));
  EXPECT_EQ(table_a[0].gamma, 10.0);
}

// A line of more than 1022 characters is read in pieces, each scanned as a line: a valid
// row padded past the limit leaves a blank piece behind, which is a wrong format, reported
// as a line too long.
TEST(Reader, OverlongLineIsReadInPieces) {
  std::string padded = "1 30 0.5 7 0.45 10" + std::string(1100, ' ') + "\n";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load(padded, "x.total"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Wrong format table x.total  \nx.total line 1: longer than 1021 characters\n");
  ASSERT_EQ(table_a.size(), 1u);
  EXPECT_EQ(table_a[0].gamma, 10.0);

  // Two rows on one physical line, the second starting exactly at character 1023.
  std::string first = "1 30 0.5 7 0.45 10";
  std::string line = first + std::string(1022 - first.size(), ' ') + "2 32 0.6 7 0.45 20\n";
  ASSERT_TRUE(load(line));
  ASSERT_EQ(emwidth::lines_a, 2);
  EXPECT_EQ(table_a[1].number, 2);
  EXPECT_EQ(table_a[1].gamma, 20.0);
}

// The store starts at 500 rows; a longer table is held in full, not cut or overrun.
TEST(Reader, TableBeyondFiveHundredRowsIsHeldInFull) {
  std::string text;
  for (int r = 0; r < 750; ++r) text += std::to_string(r) + " 30 " + std::to_string(r) + " 0 0 0\n";
  ASSERT_TRUE(load(text));
  ASSERT_EQ(emwidth::lines_a, 750);
  EXPECT_EQ(table_a[749].number, 749);
  EXPECT_EQ(table_a[749].energy, 749.0);
}

TEST(Reader, MissingFileIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(emwidth::read_tables("/nonexistent-dir/none.total"));
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "Unable to find file!!!!!!!!!\n/nonexistent-dir/none.total: No such file or directory\n");
}

}  // namespace
