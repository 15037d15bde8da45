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

}  // namespace
