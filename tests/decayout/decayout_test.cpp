// The decay-out core in process: table loading into the stores, the mesh lookup with its
// clamping, the tunnelling width and the closed-formula cell.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "decayout_closed.h"
#include "decayout_lookup.h"
#include "decayout_tables.h"
#include "programs.h"
#include "run_program.h"
#include "tunnelling.h"

namespace {

using decayout::Config;
using decayout::Evaluation;
using decayout::Grid;
using testing_support::Sandbox;

// Infinite coordinates in the Lookup cases check that locate clamps them to the first and to the
// last cell read.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Input file names inside a sandbox, in the record of decayout_pb196d with the grid and
// evaluation of a test.
struct Inputs {
  // Each Inputs owns a fresh Sandbox, so the em, act and goe paths below lie in a work directory
  // that no other case shares.
  Sandbox box;
  // Members are initialised in declaration order, so box exists before these strings call
  // box.work().
  std::string em = box.work() + "/em", act = box.work() + "/act", goe = box.work() + "/goe";
  // The Config holds c_str() pointers into this object's strings, so it is usable only while this
  // Inputs lives and its strings stay unchanged.
  Config config(Grid grid, Evaluation ev) const {
    Config c = decayout::kDecayoutPb196d;
    c.emwidth_table = em.c_str();
    c.action_table = act.c_str();
    c.goe_table = goe.c_str();
    c.grid = grid;
    c.evaluation = ev;
    return c;
  }
};

// It holds two mesh lines, one row header, then eleven values over three lines (5, 5, 1), which is
// one complete row; the test below expects goe_row_length[0] to be 11.
const char kGoeOneRow[] =
    "  -5.00000 -5.00000  1.00000\n  -3.50000  1.50000  0.50000\n"
    "     -5.00000  0.10000E-04\n"
    "  -1.00000 -1.00000 -1.00000 -1.00000 -1.00000\n"
    "  -1.00000 -1.00000 -1.00000 -1.00000 -1.00000\n"
    "  -2.00000\n";

TEST(ReadTables, SpinTenExcitation1250FillsTheCellOfEachGrid) {
  struct Case {
    Grid grid;
    int exc;  // 1250 keV on the grid
  };
  // The 1250 keV cell is index 12 on the 100 keV grid and index 1250 on the 1 keV grid, and both
  // must be filled.
  for (Case c : {Case{Grid::kev100, 12}, Case{Grid::kev1, 1250}}) {
    Inputs in;
    in.box.write("em", " 10.000000  1250  1.0  2.0  3.0  4.0  5.0  6.0\n");
    in.box.write("act", "1.25  10.5  3.25\n");
    // The table stores are read through decayout:: names that persist between reads, so each read
    // starts from cleared stores.
    decayout::clear_tables();
    ASSERT_TRUE(decayout::read_tables(in.config(c.grid, Evaluation::closed_formula)));
    decayout::GridShape g = decayout::grid_shape(c.grid);
    const double* cell = decayout::trans_at(g, c.exc, 10);
    // The six EMwidth values are not stored in file order: the third value lands in the last slot,
    // per this expectation.
    const double expect[6] = {1.0, 2.0, 4.0, 5.0, 6.0, 3.0};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(cell[s], expect[s]) << "slot " << s;
    // 1.25 MeV: floor(12.5) = 12, floor(1250) = 1250
    EXPECT_EQ(decayout::action_at(g, c.exc, 10), 3.25);
    // The action line's second field, 10.5, gives a maximum spin of 10.
    EXPECT_EQ(decayout::action_spin_max, 10);
  }
}

// With no action line, the maximum spin comes from the EMwidth table's last line (12), not its
// first (30).
TEST(ReadTables, EmptyActionTableTakesTheEmwidthTablesLastSpin) {
  Inputs in;
  in.box.write("em", " 30.000000  0  1  1  1  1  1  1\n 12.000000  200  1  1  1  1  1  1\n");
  in.box.write("act", "");
  decayout::clear_tables();
  ASSERT_TRUE(decayout::read_tables(in.config(Grid::kev100, Evaluation::closed_formula)));
  EXPECT_EQ(decayout::action_spin_max, 12);
}

TEST(ReadTables, TwoEmptyTablesEndTheRun) {
  Inputs in;
  in.box.write("em", "");
  in.box.write("act", "");
  decayout::clear_tables();
  EXPECT_FALSE(decayout::read_tables(in.config(Grid::kev100, Evaluation::closed_formula)));
}

TEST(ReadTables, MissingOrRowlessGoeTableEndsTheRun) {
  Inputs in;
  in.box.write("em", " 2.000000  0  1  1  1  1  1  1\n");
  in.box.write("act", "0.0  2  0.0\n");
  decayout::clear_tables();
  // No goe file has been written yet, so the goe_lookup evaluation cannot read one.
  EXPECT_FALSE(decayout::read_tables(in.config(Grid::kev100, Evaluation::goe_lookup)));
  // Mesh lines and a row that never closes: no complete row to look anything up in.
  in.box.write("goe", "  -5.0  5.0  1.0\n  -3.5  1.5  0.5\n  -5.0  1e-5\n -1 -1 -1 -1 -1\n");
  decayout::clear_tables();
  EXPECT_FALSE(decayout::read_tables(in.config(Grid::kev100, Evaluation::goe_lookup)));
  in.box.write("goe", kGoeOneRow);
  decayout::clear_tables();
  // Only a complete row of eleven values makes the read succeed.
  ASSERT_TRUE(decayout::read_tables(in.config(Grid::kev100, Evaluation::goe_lookup)));
  EXPECT_EQ(decayout::goe_rows, 1);
  EXPECT_EQ(decayout::goe_row_length[0], 11);
}

// Lookup on a mesh whose rows were read only in part: 3 rows, of 11, 6 and 11 values.
struct LookupCase {
  const char* name;
  // These are the point's coordinates: x picks the row and y picks the column.
  double x, y;
  int row, col;
  // Whether locate had to pull the point back inside the cells read.
  bool clamped;
};

// It lets gtest print a case by its name instead of its bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public ::testing::TestWithParam<LookupCase> {};

// With rows from -3 in steps of 0.1 and columns from -3.5 in steps of 0.5, x = -2.85 gives 0.15 /
// 0.1 = 1.5, so row 1. In that row y = -0.5 gives column 6, past its six values, so it clamps to
// 5.
TEST_P(Lookup, FloorsInsideAndClampsToTheCellsRead) {
  tables::GoeMesh m;
  m.ff_low = -3.0, m.ff_step = 0.1, m.sf_low = -3.5, m.sf_step = 0.5;
  const int lengths[3] = {11, 6, 11};
  const LookupCase& c = GetParam();
  // locate takes the number of rows read and each row's length, so it clamps to what was read, not
  // to the full mesh.
  decayout::MeshCell cell = decayout::locate(c.x, c.y, m, 3, lengths);
  EXPECT_EQ(cell.row, c.row);
  EXPECT_EQ(cell.col, c.col);
  EXPECT_EQ(cell.clamped, c.clamped);
}

INSTANTIATE_TEST_SUITE_P(Cases, Lookup,
                         ::testing::ValuesIn(std::vector<LookupCase>{
                             // (x + 3) / 0.1 = 2.9999999999999982 for x = -2.7: row 2, not 3
                             {"FloorBelowThree", -2.7, 0.0, 2, 7, false},
                             {"RowOne", -2.85, -3.5, 1, 0, false},
                             {"LastColumnOfShortRow", -2.85, -1.0, 1, 5, false},
                             {"PastShortRow", -2.85, -0.5, 1, 5, true},
                             {"PastRowsRead", -2.5, 0.0, 2, 7, true},  // row 5 was never read
                             {"NegativeRow", -3.05, 0.0, 0, 7, true},
                             {"NegativeColumn", -2.95, -3.6, 0, 0, true},
                             {"IndexOver199", 100.0, 1000.0, 2, 10, true},
                             {"MinusInfinity", -kInf, -kInf, 0, 0, true},
                             {"PlusInfinity", kInf, kInf, 2, 10, true},
                         }),
                         [](const ::testing::TestParamInfo<LookupCase>& i) {
                           return std::string(i.param.name);
                         });

// With zero action the width is the same for both c_mass values, so the mass has no effect there.
TEST(Tunnelling, ZeroActionHalvesTheWidth) {
  for (double c_mass : {1.0, 2.0}) {
    // Starting at -1 shows that the call really wrote g.
    double g = -1;
    ASSERT_TRUE(decayout::calc_gamma({c_mass, false}, 4.0, 0.0, &g));
    EXPECT_EQ(g, (1 / 4.0) * (0.5 / 3.1415927) / 2);
  }
}

TEST(ClosedCell, CasesOfTheFormula) {
  const double nan = std::nan("");
  // slots: E2_ND, E1_ND, Gamma_S, rho_ND, rho_SD, Gamma_N
  const double uncapped[6] = {0.25, 0.5, 1.0, 23.12, 1.0, 1.0};
  // Gamma_T = 0.25 / 3.1415927; (pi/2) Gamma_T 23.12 = 23.12 / 8 = 2.89; sqrt = 1.7
  decayout::ClosedCell c = decayout::closed_cell(uncapped, 0.0, 2.0, 1, 0);
  EXPECT_TRUE(c.listed);
  EXPECT_NEAR(c.pout, 1.7, 1e-12);

  const double unfilled[6] = {0, 0, 0, 0, 0, 0};
  // An all-zero cell counts as never filled and is not listed.
  EXPECT_FALSE(decayout::closed_cell(unfilled, 0.0, 2.0, 1, 0).listed);
  const double no_nd[6] = {nan, nan, 1.0, nan, 1.0, nan};
  // NaN in the ND slots means no ND minima, and the cell is not listed.
  EXPECT_FALSE(decayout::closed_cell(no_nd, 0.0, 2.0, 1, 0).listed);

  const double no_sd_density[6] = {0.25, 0.5, 1.0, 2.0, 0.0, 1.0};
  // With rho_SD = 0 the cell is still listed, but both its total width and pout are 0.
  c = decayout::closed_cell(no_sd_density, 0.0, 2.0, 1, 0);
  EXPECT_TRUE(c.listed);
  EXPECT_EQ(c.gamma_t, 0.0);
  EXPECT_EQ(c.pout, 0.0);

  const double no_sd_width[6] = {0.25, 0.5, 0.0, 2.0, 1.0, 1.0};
  // With Gamma_S = 0, pout is 1.
  EXPECT_EQ(decayout::closed_cell(no_sd_width, 0.0, 2.0, 1, 0).pout, 1.0);

  const double negative_width[6] = {0.25, 0.5, 1.0, 2.0, 1.0, -1.0};
  // A negative Gamma_N gives pout NaN instead of a refusal.
  EXPECT_TRUE(std::isnan(decayout::closed_cell(negative_width, 0.0, 2.0, 1, 0).pout));

  // S = 0.5 with c_mass 2: transmission 1 / (1 + exp(2 sqrt(2) 0.5)) = 1 / (1 + e^1.41421356)
  const double ordinary[6] = {0.25, 0.5, 1.0, 2.0, 1.0, 1.0};
  double t = 1 / (1 + std::exp(1.4142135623730951));
  EXPECT_NEAR(decayout::closed_cell(ordinary, 0.5, 2.0, 1, 0).gamma_t, 0.5 / 3.1415927 * t, 1e-15);
}

}  // namespace
