// The values of a GOE table are log10 of a mean decay-out probability <P>, which lies in
// [0, 1]: end to end on decayout_pb196a, a table holding a value above 0 (beyond the
// rounding of the exact engines' float sums) or +inf is refused naming the table, the
// line, the row and the value, before any output is made; -Infinity (<P> = 0), NaN (kept
// as today: a NaN cell) and the engines' +0.00003 are read as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pb196a_fixture.h"
#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

struct ValueCase {
  const char* what;
  std::string value;  // the field written into the table
  int row, col;       // where (0-based); row 3, column 7 is the cell every cell reads
  bool refused;
  std::string detail;  // a line a refusal writes
};

TEST(GoeTableValues, AboveZeroIsRefusedWhereverItIs) {
  const ValueCase cases[] = {
      {"1e999 in the visited cell", " 1e999", 3, 7, true,
       "p.out line 17: value 8 of row 4 of 5: log10 <P> = inf is above 0"},
      {"inf in the visited cell", " inf", 3, 7, true, "value 8 of row 4 of 5: log10 <P> = inf"},
      {"Infinity in the visited cell", " Infinity", 3, 7, true, "value 8 of row 4 of 5"},
      {"0.5 in the visited cell", " 0.50000", 3, 7, true,
       "value 8 of row 4 of 5: log10 <P> = 0.5 "},
      {"just past the tolerance", " 0.00011", 3, 7, true, "log10 <P> = 0.00011 is above 0"},
      {"0.5 in a cell no run reads", " 0.50000", 0, 0, true,
       "p.out line 4: value 1 of row 1 of 5: log10 <P> = 0.5"},
      {"the float sums' +0.00003", "  0.00003", 3, 7, false, ""},
      {"the tolerance itself", "  0.00010", 3, 7, false, ""},
      {"-Infinity: <P> = 0", " -Infinity", 3, 7, false, ""},
      {"NaN", "      NaN", 3, 7, false, ""},
  };
  for (const ValueCase& c : cases) {
    Sandbox box;
    write_pb196a_inputs(box, goe_table(c.value, c.row, c.col));
    box.write("pouta_11.table", "earlier\n");
    const RunResult r = box.run("decayout_pb196a");
    EXPECT_EQ(r.status, c.refused ? 1 : 0) << c.what << "\n" << r.err.substr(0, 400);
    if (c.refused) {
      EXPECT_NE(r.err.find("Something wrong in " + box.root() + "/p.outexiting \n"),
                std::string::npos)
          << c.what;
      EXPECT_NE(r.err.find(c.detail), std::string::npos) << c.what << "\n" << r.err;
      EXPECT_EQ(box.read("pouta_11.table"), "earlier\n") << c.what;
    }
  }
}

}  // namespace
