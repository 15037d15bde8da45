// The orders file of a GOE table sampled at orders of its own per outer point (goe_pout
// --orders, read with --goe-orders), end to end on decayout_pb196a: a file that does not
// belong to the GOE table, line by line, is refused before any output is written; one
// that does sets each cell's x_limit from the order of the row the cell reads.
//
// The inputs of pb196a_fixture.h: every cell at row 3 (x = -2), column 7.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pb196a_fixture.h"
#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

constexpr const char* kOrders =
    "-5.00000 25\n-4.00000 50\n-3.00000 100\n-2.00000 200\n-1.00000 2147483647\n";

struct OrdersRun {
  RunResult result;
  std::string csv;  // the cell file, "" when none was written
};

OrdersRun run_with_orders(const std::string& orders, bool earlier_csv = false) {
  Sandbox box;
  write_pb196a_inputs(box);
  box.write("orders", orders);
  if (earlier_csv) box.write("cells.csv", "earlier\n");
  OrdersRun run;
  run.result = box.run_with_args("decayout_pb196a", {"--csv", "cells.csv", "--goe-orders", "orders",
                                                     "--goe-realisations", "100"});
  if (box.exists("cells.csv")) run.csv = box.read("cells.csv");
  return run;
}

struct Refusal {
  const char* what;
  std::string orders;
  const char* message;  // a line the refusal writes on standard error
};

// Each way an orders file can lie about its GOE table: refused with status 1, a message
// naming the file and the line, and no cell file written.
TEST(OrdersFile, RefusedWhenItIsNotTheTablesOwn) {
  const Refusal cases[] = {
      {"lines in reverse order",
       "-1.00000 2147483647\n-2.00000 200\n-3.00000 100\n-4.00000 50\n-5.00000 25\n",
       "orders line 1: x -1.00000 is not the x -5.00000 of row 1 of the GOE table"},
      {"another deck's orders, the same count",
       "-4.90000 25\n-3.90000 50\n-2.90000 100\n-1.90000 200\n-0.90000 400\n",
       "orders line 1: x -4.90000 is not the x -5.00000 of row 1"},
      {"the same x but one", "-5.00000 25\n-4.00000 50\n-3.00000 100\n-2.10000 200\n-1.00000 25\n",
       "orders line 4: x -2.10000 is not the x -2.00000 of row 4"},
      {"an x of nan", "-5.00000 25\n-4.00000 50\nnan 100\n-2.00000 200\n-1.00000 25\n",
       "orders line 3: x nan is not the x -3.00000 of row 3"},
      {"one line short", "-5.00000 25\n-4.00000 50\n-3.00000 100\n-2.00000 200\n",
       "The orders table orders holds 4 outer points, the GOE table 5 rows"},
      {"one line more", std::string(kOrders) + "0.00000 25\n",
       "The orders table orders holds 6 outer points, the GOE table 5 rows"},
      {"an nn that is not whole",
       "-5.00000 25\n-4.00000 2.5e2\n-3.00000 100\n-2.00000 200\n-1.00000 25\n",
       "orders line 2: expected \"x nn\" (nn a whole number from 1)"},
      {"an nn of 0", "-5.00000 0\n-4.00000 50\n-3.00000 100\n-2.00000 200\n-1.00000 25\n",
       "orders line 1: expected \"x nn\""},
      {"a negative nn", "-5.00000 25\n-4.00000 -50\n-3.00000 100\n-2.00000 200\n-1.00000 25\n",
       "orders line 2: expected \"x nn\""},
      {"an nn past the largest int",
       "-5.00000 25\n-4.00000 2147483648\n-3.00000 100\n-2.00000 200\n-1.00000 25\n",
       "orders line 2: expected \"x nn\""},
      {"a third field", "-5.00000 25 7\n-4.00000 50\n-3.00000 100\n-2.00000 200\n-1.00000 25\n",
       "orders line 1: expected \"x nn\""},
      {"an empty file", "", "The orders table orders holds 0 outer points"},
  };
  for (const Refusal& c : cases) {
    const OrdersRun run = run_with_orders(c.orders, true);
    EXPECT_EQ(run.result.status, 1) << c.what << "\n" << run.result.err;
    EXPECT_NE(run.result.err.find(c.message), std::string::npos) << c.what << "\n"
                                                                 << run.result.err;
    EXPECT_EQ(run.csv, "earlier\n") << c.what;  // an earlier cell file stays as it was
  }
}

// The orders of the row each cell reads: row 3 was drawn at nn 200, so x_limit at y = 0
// is log10(2 200/(2 sqrt(100))) = log10(20). A row that takes the large-spreading-width
// limit (the marker) has no finite-size limit within any mesh.
TEST(OrdersFile, EachCellTakesTheOrderOfItsRow) {
  const OrdersRun run = run_with_orders(kOrders);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const std::vector<std::string> lines = lines_of(run.csv);
  ASSERT_GT(lines.size(), 1u);
  // x_limit is the 15th column (cell_columns).
  const std::string& cell = lines[1];
  std::vector<std::string> fields;
  for (size_t at = 0, comma; at <= cell.size(); at = comma + 1) {
    comma = cell.find(',', at);
    if (comma == std::string::npos) comma = cell.size();
    fields.push_back(cell.substr(at, comma - at));
  }
  ASSERT_GT(fields.size(), 15u);
  EXPECT_EQ(fields[9], "3");  // cell_row
  EXPECT_NEAR(std::stod(fields[14]), std::log10(20.0), 1e-12);
  EXPECT_EQ(fields[15], "0");  // finite_size: x = -1.1 < 1.3
}

}  // namespace
