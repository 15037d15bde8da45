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
  std::string text = " 10.000000  1250  1.0000000000  2.0000000000  3.0000000000  4.000000  5.000000  6.000000\n";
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
  std::string text = "  -5.00000  5.00000  0.10000\n  -3.50000  3.50000  0.10000\n"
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

TEST(EmwidthTable, DecimalPointInColumnTwoShiftsTheLaterColumns) {
  // "250.5" reads as 250 and ".5": column 3 becomes 0.5, and so on; 6.0 is left over.
  std::vector<double> trans(200 * 200 * 6, 0.0);
  std::string text = " 10.000000  250.5  1.0  2.0  3.0  4.0  5.0  6.0\n";
  FILE* in = text_stream(text);
  tables::EmwidthReader cfg{"t", 100, 200, 200, false, 1.0, tables::OutOfRange::fail};
  tables::EmwidthRead res;
  ASSERT_TRUE(tables::read_emwidth_table(cfg, in, trans.data(), &res));
  std::fclose(in);
  const double* cell = tables::trans_cell(trans.data(), 200, 2, 10);
  const double expect[6] = {0.5, 1.0, 3.0, 4.0, 5.0, 2.0};
  for (int s = 0; s < 6; ++s) EXPECT_EQ(cell[s], expect[s]) << "slot " << s;
}

TEST(EmwidthTable, LinesOutsideTheStoreFailOrAreSkipped) {
  for (const char* line : {" -1.000000  0  1  1  1  1  1  1\n", " 65.000000  0  1  1  1  1  1  1\n",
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
    int exc = scale == 10.0 ? 2 : 200;  // floor(0.2 * scale)
    EXPECT_EQ(action[static_cast<size_t>(exc) * n_spin + 10], 4.5);  // the later line stays
    EXPECT_EQ(res.last_spin, 20);  // the last line, not the largest spin
    EXPECT_EQ(res.lines, 4);
  }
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

GoeRun read_goe(std::string text) {
  GoeRun r{false, std::vector<double>(4 * 12, 0.0), 0, {}};
  FILE* in = text_stream(text);
  tables::GoeReader cfg{"p.out", 4, 12};
  tables::GoeMesh mesh;
  tables::GoeRead res;
  res.row_length = r.lengths;
  r.ok = tables::read_goe_table(cfg, in, r.matrix.data(), &mesh, &res);
  std::fclose(in);
  r.rows = res.rows;
  return r;
}

TEST(GoeTable, LinesClassifiedByTheirCountOfValues) {
  const std::string mesh = "  -5.0  5.0  1.0\n  -3.5  1.5  0.5\n";
  // Two-value lines change nothing, wherever they stand.
  GoeRun r = read_goe(mesh + " 1 2\n 1 2 3 4 5\n 7 8\n 6\n -5 1e-5\n 9\n");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rows, 2);
  EXPECT_EQ(r.lengths[0], 6);
  EXPECT_EQ(r.lengths[1], 1);
  EXPECT_EQ(r.matrix[5], 6.0);
  EXPECT_EQ(r.matrix[12], 9.0);
  // Blank line, four values, a word: errors.
  for (const char* bad : {"\n", " 1 2 3 4\n", "x\n"}) EXPECT_FALSE(read_goe(mesh + bad).ok) << bad;
  // A row longer than the store, or more rows than it holds.
  EXPECT_FALSE(read_goe(mesh + " 1 1 1 1 1\n 1 1 1 1 1\n 1 1 1 1 1\n 1\n").ok);
  EXPECT_FALSE(read_goe(mesh + " 1\n 1\n 1\n 1\n 1\n").ok);
  EXPECT_TRUE(read_goe(mesh + " 1\n 1\n 1\n 1\n").ok);
}

}  // namespace
