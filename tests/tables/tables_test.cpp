// Readers of the shared table kinds, fed through the same code the programs use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "action_table.h"
#include "emwidth_table.h"
#include "goe_table.h"

namespace {

FILE* text_stream(std::string& text) {
  return fmemopen(text.empty() ? nullptr : &text[0], text.size(), "r");
}

TEST(EmwidthTable, SlotOrderAndHundredKevIndex) {
  std::vector<double> trans(200 * 200 * 6, 0.0);
  std::string text =
      " 10.000000  1250  1.0000000000  2.0000000000  3.0000000000  4.000000  5.000000  6.000000\n";
  FILE* in = text_stream(text);
  tables::EmwidthReader cfg{"t", 100, 200, 200, false, 1.0, tables::OutOfRange::fail};
  tables::EmwidthRead res;
  ASSERT_TRUE(tables::read_emwidth_table(cfg, in, trans.data(), &res));
  std::fclose(in);
  const double* cell = tables::trans_cell(trans.data(), 200, 12, 10);
  // slots: col3, col4, col6, col7, col8, col5
  EXPECT_EQ(cell[0], 1.0);
  EXPECT_EQ(cell[1], 2.0);
  EXPECT_EQ(cell[2], 4.0);
  EXPECT_EQ(cell[3], 5.0);
  EXPECT_EQ(cell[4], 6.0);
  EXPECT_EQ(cell[5], 3.0);
  EXPECT_EQ(res.last_spin, 10);
}

TEST(ActionTable, TrailingBlankAfterLastNewlineIsAFormatError) {
  std::vector<double> action(200 * 200, 0.0);
  std::string text = "0.2  10.5  3.25 \n ";
  FILE* in = text_stream(text);
  tables::ActionReader cfg{"a.act", 10.0, 200, 200, false, false, tables::OutOfRange::fail};
  tables::ActionRead res;
  EXPECT_FALSE(tables::read_action_table(cfg, in, action.data(), &res));
  std::fclose(in);
  EXPECT_EQ(action[2 * 200 + 10], 3.25);
}

TEST(GoeTable, SeventyOneValueRowsCloseOnTheOneValueLine) {
  std::string text =
      "  -5.00000 -5.00000  0.10000\n  -3.50000  3.50000  0.10000\n"
      "     -5.00000  0.10000E-04\n";
  for (int l = 0; l < 14; ++l) text += " -1.00000 -1.00000 -1.00000 -1.00000 -1.00000\n";
  text += " -2.00000\n";
  FILE* in = text_stream(text);
  std::vector<double> matrix(200 * 200, 0.0);
  int lengths[200] = {};
  tables::GoeReader cfg{"p.out", 200, 200};
  tables::GoeMesh mesh;
  tables::GoeRead res;
  res.row_length = lengths;
  ASSERT_TRUE(tables::read_goe_table(cfg, in, matrix.data(), &mesh, &res));
  std::fclose(in);
  EXPECT_EQ(res.rows, 1);
  EXPECT_EQ(lengths[0], 71);
  EXPECT_EQ(matrix[70], -2.0);
  EXPECT_EQ(mesh.ff_low, -5.0);
  EXPECT_EQ(mesh.sf_step, 0.1);
}

// The integer column of the EMwidth table takes integers only: "250.5" used to read as
// 250 and hand ".5" to column 3, shifting every later column; 4294967496 wrapped onto
// 200 keV and overwrote that cell.
TEST(EmwidthTable, ExcitationColumnTakesIntegersOnly) {
  const struct {
    const char* field;
    const char* detail;
  } cases[] = {
      {"250.5", "t line 1: column 2: '250.5' is not an integer\n"},
      {"200.0", "t line 1: column 2: '200.0' is not an integer\n"},
      {"4294967496", "t line 1: column 2: '4294967496' is outside the integer range\n"},
      {"-4294967096", "t line 1: column 2: '-4294967096' is outside the integer range\n"},
  };
  for (const auto& c : cases) {
    std::vector<double> trans(200 * 200 * 6, 0.0);
    std::string text = std::string(" 10.000000  ") + c.field + "  1.0  2.0  3.0  4.0  5.0  6.0\n";
    FILE* in = text_stream(text);
    tables::EmwidthReader cfg{"t", 100, 200, 200, false, 1.0, tables::OutOfRange::fail};
    tables::EmwidthRead res;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tables::read_emwidth_table(cfg, in, trans.data(), &res)) << c.field;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Wrong format table t  \n") + c.detail);
    std::fclose(in);
    for (double v : trans) ASSERT_EQ(v, 0.0) << c.field;
  }
}

// A field that must be a number is a whole number token, and finite where the quantity
// must be: every column of the EMwidth table (but for the nan its writer leaves in the ND
// columns of a cell without ND minima); spin and energy of the action table (its action S
// may be nan or inf: the evaluators count such cells). A non-finite value used to
// reach the evaluators as a plausible pout, and "6.1x8680", "6,188680" (a comma decimal),
// "6.18868O" (letter O) read as 6.1, 6 and 6.18868. Text after the last number a line
// needs, separated by white space, stays ignored.
struct FieldCase {
  const char* name;
  bool emwidth;        // the EMwidth table; else the action table
  std::string line;    // the second line of the table (the first is well-formed)
  std::string detail;  // the added line after "Wrong format table <name>  "; "" = read
};

const char kEmLine[] = " 10.000000  1200  1.0  2.0  3.0  4.0  5.0  6.0\n";
const char kActLine[] = "0.2  10.5  3.25\n";

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class NumberFields : public testing::TestWithParam<FieldCase> {};

TEST_P(NumberFields, AreWholeAndFinite) {
  const FieldCase& c = GetParam();
  std::string text = std::string(c.emwidth ? kEmLine : kActLine) + c.line;
  std::vector<double> store(200 * 200 * 6, 0.0);
  FILE* in = text_stream(text);
  testing::internal::CaptureStderr();
  bool ok;
  int lines;
  if (c.emwidth) {
    tables::EmwidthReader cfg{"t", 100, 200, 200, false, 1.0, tables::OutOfRange::fail};
    tables::EmwidthRead res;
    ok = tables::read_emwidth_table(cfg, in, store.data(), &res);
    lines = res.lines;
  } else {
    tables::ActionReader cfg{"t", 10.0, 200, 200, false, false, tables::OutOfRange::fail};
    tables::ActionRead res;
    ok = tables::read_action_table(cfg, in, store.data(), &res);
    lines = res.lines;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  std::fclose(in);
  EXPECT_EQ(ok, c.detail.empty());
  EXPECT_EQ(lines, c.detail.empty() ? 2 : 1);
  EXPECT_EQ(err, c.detail.empty() ? "" : "Wrong format table t  \nt line 2: " + c.detail + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NumberFields,
    testing::Values(
        FieldCase{"EmNanSpin", true, " nan  0  1  1  1  1  1  1\n",
                  "column 1: 'nan' is not a finite number"},
        // A cell without ND minima: the EM-width programs' 0/0 in the ND columns.
        FieldCase{"EmNanNdColumns", true, " 10.0  0  -nan  -nan  -nan  1  -nan  1\n", ""},
        FieldCase{"EmNanSdWidth", true, " 10.0  0  1  1  1  nan  1  1\n",
                  "column 6: 'nan' is not a finite number"},
        FieldCase{"EmInfNdWidth", true, " 10.0  0  inf  1  1  1  1  1\n",
                  "column 3: 'inf' is not a finite number"},
        FieldCase{"EmInfSum", true, " 10.0  0  1  1  inf  1  1  1\n",
                  "column 5: 'inf' is not a finite number"},
        FieldCase{"EmOverflowingDensity", true, " 10.0  0  1  1  1  1  1e999  1\n",
                  "column 7: '1e999' is not a finite number"},
        FieldCase{"EmNanSdDensity", true, " 10.0  0  1  1  1  1  1  NaN\n",
                  "column 8: 'NaN' is not a finite number"},
        FieldCase{"EmTextInWidth", true, " 10.0  0  1  6.1x8680  1  1  1  1\n",
                  "column 4: '6.1x8680' is not a finite number"},
        FieldCase{"EmCommaDecimal", true, " 10,5  0  1  1  1  1  1  1\n",
                  "column 1: '10,5' is not a finite number"},
        FieldCase{"EmLetterO", true, " 10.0  0  1  1  1  1  1  1.0O\n",
                  "column 8: '1.0O' is not a finite number"},
        FieldCase{"EmTextAfterTheLastNumber", true, " 10.0  0  1  1  1  1  1  1  6.1x8680\n", ""},
        FieldCase{"EmHexAndExponents", true, " 1e1  0  0x1p3  1E-3  +2.5  -0.0  1.  .5\n", ""},
        FieldCase{"ActNanEnergy", false, "nan  10.0  1.0\n",
                  "column 1: 'nan' is not a finite number"},
        FieldCase{"ActInfSpin", false, "0.2  inf  1.0\n", "column 2: 'inf' is not a finite number"},
        FieldCase{"ActOverflowingSpin", false, "0.2  1e400  1.0\n",
                  "column 2: '1e400' is not a finite number"},
        FieldCase{"ActTextInEnergy", false, "0.2x  10.0  1.0\n",
                  "column 1: '0.2x' is not a finite number"},
        FieldCase{"ActTextInAction", false, "0.2  10.0  6.1x8680\n",
                  "column 3: '6.1x8680' is not a number"},
        FieldCase{"ActCommaInAction", false, "0.2  10.0  6,188680\n",
                  "column 3: '6,188680' is not a number"},
        FieldCase{"ActLetterOInAction", false, "0.2  10.0  6.18868O\n",
                  "column 3: '6.18868O' is not a number"},
        FieldCase{"ActNanAction", false, "0.2  10.0  nan\n", ""},
        FieldCase{"ActInfAction", false, "0.2  10.0  -inf\n", ""},
        FieldCase{"ActOverflowingAction", false, "0.2  10.0  1e999\n", ""},
        FieldCase{"ActTextAfterTheAction", false, "0.2  10.0  1.0  6.1x8680 \n", ""}),
    [](const testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

TEST(EmwidthTable, LinesOutsideTheStoreFailOrAreSkipped) {
  for (const char* line :
       {" -1.000000  0  1  1  1  1  1  1\n", " 65.000000  0  1  1  1  1  1  1\n",
        " 1.000000  5500  1  1  1  1  1  1\n", " 1.000000  -1  1  1  1  1  1  1\n"}) {
    std::vector<double> trans(5500 * 65 * 6, 0.0);
    for (auto mode : {tables::OutOfRange::fail, tables::OutOfRange::skip}) {
      std::string text = line;
      FILE* in = text_stream(text);
      tables::EmwidthReader cfg{"t", 1, 5500, 65, false, 1.0, mode};
      tables::EmwidthRead res;
      EXPECT_EQ(tables::read_emwidth_table(cfg, in, trans.data(), &res),
                mode == tables::OutOfRange::skip)
          << line;
      std::fclose(in);
    }
    for (double v : trans) ASSERT_EQ(v, 0.0) << line;
  }
}

TEST(ActionTable, CellsLaterLinesAndTheLastSpin) {
  for (double scale : {10.0, 1000.0}) {
    int n_exc = scale == 10.0 ? 200 : 5500, n_spin = scale == 10.0 ? 200 : 65;
    std::vector<double> action(static_cast<size_t>(n_exc) * n_spin, 0.0);
    std::string text = "0.2  10.5  3.25\n0.0  40.0  1.0\n0.2  10.0  4.5\n0.3  20  2.0";
    FILE* in = text_stream(text);
    tables::ActionReader cfg{"a.act", scale, n_exc, n_spin, false, false, tables::OutOfRange::fail};
    tables::ActionRead res;
    ASSERT_TRUE(tables::read_action_table(cfg, in, action.data(), &res));
    std::fclose(in);
    int exc = scale == 10.0 ? 2 : 200;                               // floor(0.2 * scale)
    EXPECT_EQ(action[static_cast<size_t>(exc) * n_spin + 10], 4.5);  // the later line stays
    EXPECT_EQ(res.last_spin, 20);  // the last line, not the largest spin
    EXPECT_EQ(res.lines, 4);
  }
}

// The mask tells a cell a line set to 0 from one no line set (both store 0); a skipped
// line sets nothing, and the store holds what it holds without a mask.
TEST(ActionTable, MaskMarksTheCellsLinesSet) {
  std::string text = "0.0  3.0  0.0\n0.2  10.5  3.25\n0.2  10.0  4.5\n25.0  3.0  9.0\n";
  std::vector<double> plain(200 * 200, 0.0), masked(200 * 200, 0.0);
  bool mask[200 * 200] = {};
  tables::ActionReader cfg{"a.act", 10.0, 200, 200, false, false, tables::OutOfRange::skip};
  for (bool with_mask : {false, true}) {
    FILE* in = text_stream(text);
    tables::ActionRead res;
    if (with_mask) res.stored = mask;
    ASSERT_TRUE(tables::read_action_table(cfg, in, (with_mask ? masked : plain).data(), &res));
    std::fclose(in);
  }
  EXPECT_EQ(plain, masked);
  int marked = 0;
  for (bool m : mask) marked += m;
  EXPECT_EQ(marked, 2);  // (2, 10) twice and (0, 3); the line at 25 MeV is skipped
  EXPECT_TRUE(mask[2 * 200 + 10]);
  EXPECT_TRUE(mask[0 * 200 + 3]);  // set, to 0
  EXPECT_EQ(masked[0 * 200 + 3], 0.0);
  EXPECT_FALSE(mask[0 * 200 + 4]);  // never set, 0 as well
}

TEST(ActionTable, LinesOutsideTheStoreFail) {
  for (const char* line : {"-0.1  1  1\n", "0.0  -0.5  1\n", "20.0  1  1\n", "0.0  200  1\n"}) {
    std::vector<double> action(200 * 200, 0.0);
    std::string text = line;
    FILE* in = text_stream(text);
    tables::ActionReader cfg{"a.act", 10.0, 200, 200, false, false, tables::OutOfRange::fail};
    tables::ActionRead res;
    EXPECT_FALSE(tables::read_action_table(cfg, in, action.data(), &res)) << line;
    std::fclose(in);
  }
}

struct GoeRun {
  bool ok;
  std::vector<double> matrix;
  int rows;
  int lengths[4];
};

GoeRun read_goe(std::string text, tables::GoeValues values = tables::GoeValues::any,
                double* row_x = nullptr) {
  GoeRun r{false, std::vector<double>(4 * 12, 0.0), 0, {}};
  FILE* in = text_stream(text);
  tables::GoeReader cfg{"p.out", 4, 12, values};
  tables::GoeMesh mesh;
  tables::GoeRead res;
  res.row_length = r.lengths;
  res.row_x = row_x;
  r.ok = tables::read_goe_table(cfg, in, r.matrix.data(), &mesh, &res);
  std::fclose(in);
  r.rows = res.rows;
  return r;
}

// A table of log10 <P> holds values up to 0 (and the exact engines' +0.00003 from float
// sums, up to 1e-4), -Infinity for <P> = 0 and NaN; a value above the tolerance or +inf
// is refused. A table of standard errors (GoeValues::any) takes any number. Each row's
// header x comes back.
TEST(GoeTable, Log10ProbabilitiesAreAtMostZero) {
  const struct {
    const char* value;
    bool read_as_probability;
  } cases[] = {{"-0.30103", true}, {"0.00000", true},   {"0.00003", true},
               {"0.00010", true},  {"-Infinity", true}, {"NaN", true},
               {"0.00011", false}, {"0.50000", false},  {"1e999", false},
               {"inf", false},     {"Infinity", false}, {"1.234567E-03", false}};
  for (const auto& c : cases) {
    const std::string text = std::string("  -1.0  0.0  1.0\n  0.0  1.0  1.0\n") +
                             "     -1.00000  0.10000E+00\n -0.10000 " + c.value +
                             "\n      0.00000  0.10000E+01\n -0.20000 -0.30000\n";
    double row_x[4] = {};
    EXPECT_EQ(read_goe(text, tables::GoeValues::log10_mean_probability, row_x).ok,
              c.read_as_probability)
        << c.value;
    EXPECT_TRUE(read_goe(text).ok) << c.value;  // as standard errors: any number
    if (c.read_as_probability) {
      EXPECT_EQ(row_x[0], -1.0);
      EXPECT_EQ(row_x[1], 0.0);
    }
  }
}

// A table read whole, whatever the row length: the last line of a row holds 1 to 5 values.
TEST(GoeTable, RowsOfEveryLengthAreReadWhole) {
  for (int cols : {1, 4, 5, 6, 10, 12}) {
    char sf[64];
    std::snprintf(sf, sizeof sf, "  0.0  %d.0  1.0\n", cols - 1);
    std::string text = std::string("  -1.0  0.0  1.0\n") + sf;
    for (int r = 0; r < 2; ++r) {
      text += "     -1.00000  0.10000E+00\n";
      for (int c = 0; c < cols; ++c)
        text += " " + std::to_string(-(r * 100 + c)) + ((c % 5 == 4 || c == cols - 1) ? "\n" : "");
    }
    GoeRun run = read_goe(text);
    ASSERT_TRUE(run.ok) << cols;
    EXPECT_EQ(run.rows, 2);
    EXPECT_EQ(run.lengths[1], cols);
    EXPECT_EQ(run.matrix[12 + cols - 1], -(100.0 + cols - 1)) << cols;
  }
}

// A table that is not whole is rejected with the line and what is wrong, not read as
// zeros or shifted values: a run cut off at a row boundary, after three values of a row
// (a fragment that used to pass for a third mesh line), inside a value, a row too long,
// a field of asterisks, rows beyond the mesh.
struct GoeDefect {
  const char* name;
  std::string tail;    // after the mesh lines "-1 0 1" (2 rows) x "0 5 1" (6 values)
  std::string detail;  // the added line on standard error
};

const std::string kRow0 = "     -1.00000  0.10000E+00\n -0.1 -0.2 -0.3 -0.4 -0.5\n -0.6\n";
const std::string kRow1Header = "      0.00000  0.10000E+01\n";

class GoeTableDefects : public testing::TestWithParam<GoeDefect> {};

TEST_P(GoeTableDefects, AreRejectedWithTheLine) {
  const GoeDefect& d = GetParam();
  testing::internal::CaptureStderr();
  GoeRun run = read_goe("  -1.0  0.0  1.0\n  0.0  5.0  1.0\n" + d.tail);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Something wrong in p.outexiting \np.out " + d.detail + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Whole, GoeTableDefects,
    testing::Values(
        GoeDefect{"CutAtRowBoundary", kRow0,
                  "line 5: the table ends where the header line of row 2 of 2 should follow "
                  "(cut short?)"},
        GoeDefect{"CutAfterThreeValues", kRow0 + kRow1Header + " -0.1 -0.2 -0.3\n",
                  "line 7: values 1 to 5 of row 2 of 2: expected 5 numbers, found 3"},
        // " -0." reads as a number: only the missing line end tells the cut.
        GoeDefect{"CutInsideAValue", kRow0 + kRow1Header + " -0.1 -0.2 -0.3 -0.4 -0.5\n -0.",
                  "line 8: the line has no end: the table was cut off"},
        GoeDefect{"CutInsideALine", kRow0 + kRow1Header + " -0.1 -0.2 -0.3 -0.4 -0.",
                  "line 7: the line has no end: the table was cut off"},
        GoeDefect{"RowTooLong", kRow0 + kRow1Header + " -0.1 -0.2 -0.3 -0.4 -0.5 -0.6\n",
                  "line 7: values 1 to 5 of row 2 of 2: expected 5 numbers, found 6 or more"},
        GoeDefect{"Asterisks", kRow0 + kRow1Header + " -0.1 ********* -0.3 -0.4 -0.5\n -0.6\n",
                  "line 7: a field of asterisks '*********': a value too wide to write"},
        GoeDefect{"ThirdMeshLine", "  -1.0  0.0  1.0\n" + kRow0,
                  "line 3: the header line of row 1 of 2: expected 2 numbers, found 3"},
        GoeDefect{"MoreRows", kRow0 + kRow0 + kRow0,
                  "line 9: more rows than the 2 the mesh lines announce"},
        GoeDefect{"BlankLine", kRow0 + "\n",
                  "line 6: the header line of row 2 of 2: expected 2 "
                  "numbers, found 0"},
        GoeDefect{"Word", kRow0 + kRow1Header + " -0.1 x\n", "line 7: 'x' is not a number"}),
    [](const testing::TestParamInfo<GoeDefect>& p) { return std::string(p.param.name); });

// Empty tables and empty meshes are not tables.
TEST(GoeTable, EmptyTablesAndMeshesAreRejected) {
  for (const char* text : {"", "  -1.0  0.0  1.0\n", "  1.0  0.0  1.0\n  0.0  5.0  1.0\n",
                           "  -1.0  0.0  1.0\n  0.0  -5.0  1.0\n"})
    EXPECT_FALSE(read_goe(text).ok) << text;
}

// Mesh lines announcing more rows or values than the store holds end the reader at once.
TEST(GoeTable, TableLargerThanTheStoreIsRejectedAtItsMesh) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(read_goe("  0.0  4.0  1.0\n  0.0  5.0  1.0\n").ok);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Line 2 of p.out does not fit the GOE store of 4 rows x 12 values, exiting\n"
            "p.out line 2: the mesh lines announce 5 rows x 6 values\n");
  EXPECT_FALSE(read_goe("  0.0  3.0  1.0\n  0.0  12.0  1.0\n").ok);
}

// goe_pout's count rule on the values as written (rounded to single precision).
TEST(GoeTable, MeshCountFollowsTheWriterRule) {
  EXPECT_EQ(tables::goe_mesh_count(-5.0, 5.0, 0.1), 101);
  EXPECT_EQ(tables::goe_mesh_count(-3.5, 3.5, 0.1), 71);
  EXPECT_EQ(tables::goe_mesh_count(-1.0, 1.0, 0.3), 7);
  EXPECT_EQ(tables::goe_mesh_count(1.0, 1.0, 0.5), 1);
  EXPECT_EQ(tables::goe_mesh_count(1.0, 0.0, 0.5), 0);
  EXPECT_EQ(tables::goe_mesh_count(0.0, 1.0, 1e-45), 2147483647);
}

}  // namespace
