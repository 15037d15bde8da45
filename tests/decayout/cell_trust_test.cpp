// How far a cell read from a GOE table can be trusted: the mesh side it was clamped from,
// the bilinear interpolation of log10 <P> beside the floor lookup, and the finite-size
// limit x_limit(y) = log10(2 nn/((1 + 10^y) sqrt(nstep))). Every expected value is
// derived by hand on a 3 x 3 mesh:
//   x = 0, 1, 2 (rows), y = 0, 0.5, 1 (columns),
//   log10 <P> = v[r][c] =  0.0 -0.2 -0.4
//                         -0.1 -0.3 -0.6
//                         -0.2 -0.5 -1.0
// and nn = 50, nstep = 100: x_limit(y) = log10(10/(1 + 10^y)), e.g. log10 5 at y = 0.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cell_report.h"
#include "decayout_lookup.h"
#include "finite_size_limit.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct TrustCase {
  const char* name;
  double x, y;
  int row, col;              // the cell the floor rule reads
  int clamped_x, clamped_y;  // -1 below, +1 above, 0 inside
  double v_floor;            // log10 pout: v[row][col]
  double v_interp;           // log10 pout_interp, by hand
  double x_limit;            // at y
  bool finite_size;          // x > x_limit
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

struct Table3x3 {
  double v[3][3] = {{0.0, -0.2, -0.4}, {-0.1, -0.3, -0.6}, {-0.2, -0.5, -1.0}};
  int lengths[3] = {3, 3, 3};
  tables::GoeMesh mesh;
  Table3x3() {
    mesh.ff_low = 0, mesh.ff_high = 2, mesh.ff_step = 1, mesh.sf_low = 0, mesh.sf_high = 1,
    mesh.sf_step = 0.5;
  }
  decayout::GoeView view() const { return {&v[0][0], 3, &mesh, 3, lengths}; }
};

// The trust columns of the cell at (x, y) of `t`, with nn = 50 and nstep = 100.
decayout::CellRow trust_of(const Table3x3& t, double x, double y, decayout::MeshCell* cell) {
  *cell = decayout::locate(x, y, t.mesh, 3, t.lengths);
  decayout::CellRow row;
  row.pout = std::pow(10.0, t.v[cell->row][cell->col]);
  decayout::GoeSample sample;
  sample.nn = 50;
  sample.nstep = 100;
  decayout::set_lookup_trust(t.view(), *cell, x, y, sample, &row);
  return row;
}

class CellTrust : public testing::TestWithParam<TrustCase> {};

TEST_P(CellTrust, ClampSidesInterpolationAndFiniteSizeLimit) {
  const TrustCase& c = GetParam();
  Table3x3 t;
  decayout::MeshCell cell;
  const decayout::CellRow row = trust_of(t, c.x, c.y, &cell);
  EXPECT_EQ(cell.row, c.row);
  EXPECT_EQ(cell.col, c.col);
  EXPECT_EQ(cell.clamped, c.clamped_x != 0 || c.clamped_y != 0);
  EXPECT_EQ(row.clamped_x, c.clamped_x);
  EXPECT_EQ(row.clamped_y, c.clamped_y);
  EXPECT_NEAR(*row.pout_interp, std::pow(10.0, c.v_interp), 1e-14);
  EXPECT_NEAR(*row.lookup_error, std::fabs(std::pow(10.0, c.v_interp) - std::pow(10.0, c.v_floor)),
              1e-14);
  EXPECT_NEAR(*row.x_limit, c.x_limit, 1e-6);
  EXPECT_EQ(row.finite_size, c.finite_size);
}

// v_interp by hand: (1 - fx)(1 - fy) v[r][c] + fx (1 - fy) v[r+1][c] + (1 - fx) fy v[r][c+1]
// + fx fy v[r+1][c+1]; beyond an edge the direction across it is dropped. x_limit at
// y = 0.25, 0.5, 0.75, -1, 2: log10(10/(1 + 10^y)) = 0.556224, 0.380669, 0.178918,
// 0.958607, -1.004321.
const double kLog5 = std::log10(5.0);  // x_limit at y = 0: log10(10/2)
INSTANTIATE_TEST_SUITE_P(
    Cases, CellTrust,
    testing::ValuesIn(std::vector<TrustCase>{
        // fx = 0.25, fy = 0.5: 0.125 (-0.1) + 0.375 (-0.2) + 0.125 (-0.3) = -0.125
        {"Inside", 0.25, 0.25, 0, 0, 0, 0, 0.0, -0.125, 0.556224, false},
        // fx = fy = 0.5: (-0.3 - 0.5 - 0.6 - 1.0)/4 = -0.6
        {"InsideUpperCell", 1.5, 0.75, 1, 1, 0, 0, -0.3, -0.6, 0.178918, true},
        {"OnMeshPoint", 1.0, 0.5, 1, 1, 0, 0, -0.3, -0.3, 0.380669, true},
        // row 0 edge, fy = 0.5: (0 - 0.2)/2
        {"BelowInX", -2.0, 0.25, 0, 0, -1, 0, 0.0, -0.1, 0.556224, false},
        // row 2 edge, fy = 0.5: (-0.5 - 1.0)/2
        {"AboveInX", 3.5, 0.75, 2, 1, 1, 0, -0.5, -0.75, 0.178918, true},
        // floor 2 is the last row: inside by the floor rule, no row beyond to interpolate to
        {"LastRowInsideByFloor", 2.5, 0.75, 2, 1, 0, 0, -0.5, -0.75, 0.178918, true},
        // column 0 edge, fx = 0.5: (0 - 0.1)/2
        {"BelowInY", 0.5, -1.0, 0, 0, 0, -1, 0.0, -0.05, 0.958607, false},
        // column 2 edge, fx = 0.5: (-0.4 - 0.6)/2
        {"AboveInY", 0.5, 2.0, 0, 2, 0, 1, -0.4, -0.5, -1.004321, true},
        {"CornerBelowBelow", -1.0, -1.0, 0, 0, -1, -1, 0.0, 0.0, 0.958607, false},
        // x = -1 > x_limit(2) = -1.0043: a clamped cell beyond the limit all the same
        {"CornerBelowAbove", -1.0, 2.0, 0, 2, -1, 1, -0.4, -0.4, -1.004321, true},
        {"CornerAboveBelow", 5.0, -1.0, 2, 0, 1, -1, -0.2, -0.2, 0.958607, true},
        {"CornerAboveAbove", 5.0, 2.0, 2, 2, 1, 1, -1.0, -1.0, -1.004321, true},
        // on the limit is not beyond it; fx = log10 5, fy = 0: log10 5 (-0.1)
        {"OnTheLimit", kLog5, 0.0, 0, 0, 0, 0, 0.0, -0.1 * kLog5, kLog5, false},
        {"JustBeyondTheLimit", std::nextafter(kLog5, kInf), 0.0, 0, 0, 0, 0, 0.0, -0.1 * kLog5,
         kLog5, true},
    }),
    [](const testing::TestParamInfo<TrustCase>& i) { return std::string(i.param.name); });

// A -Infinity (a cell where no realisation decayed out) takes part only with a weight above
// 0: on the mesh point beside it the value is the point's own, inside the cell it is 0.
TEST(CellTrustTable, MinusInfinityOnlyWhereItWeighs) {
  Table3x3 t;
  t.v[0][1] = -kInf;
  decayout::MeshCell cell;
  EXPECT_EQ(*trust_of(t, 0.0, 0.0, &cell).pout_interp, 1.0);
  EXPECT_EQ(*trust_of(t, 0.5, 0.25, &cell).pout_interp, 0.0);
  EXPECT_EQ(*trust_of(t, 0.0, 0.5, &cell).lookup_error, 0.0);  // pout 0 as well
}

// A row shorter than the next (a table read in part) drops the direction that would reach
// past it: at x = 0.5, y = 0.75 with row 1 of 2 values, column 2 of row 1 is missing, so
// only x is interpolated: (-0.2 - 0.3)/2 = -0.25.
TEST(CellTrustTable, ShortRowDropsTheMissingDirection) {
  Table3x3 t;
  t.lengths[1] = 2;
  decayout::MeshCell cell;
  EXPECT_NEAR(*trust_of(t, 0.5, 0.75, &cell).pout_interp, std::pow(10.0, -0.25), 1e-15);
}

// The shared formula goe_pout warns with: 2 nn/((1 + 10^y) sqrt(nstep)) = 2 400/(2 sqrt(1000))
// = 12.649 at y = 0; at y = 30 the 1 vanishes: log10(800/sqrt(1000)) - 30.
TEST(FiniteSizeLimit, HandValues) {
  EXPECT_NEAR(tables::finite_size_x_limit(400, 1000, 0.0),
              std::log10(800 / (2 * std::sqrt(1000.0))), 1e-15);
  EXPECT_NEAR(tables::finite_size_x_limit(400, 1000, 30.0), 1.403089987 - 30.0, 1e-9);
}

// --goe-order and --goe-realisations: both or neither, whole numbers from 1, with --csv.
TEST(GoeSampleOption, ReadsBothOrNeither) {
  struct Case {
    const char *order, *realisations, *csv;
    bool ok;
  } cases[] = {{nullptr, nullptr, nullptr, true}, {"400", "1000", "c.csv", true},
               {"400", nullptr, "c.csv", false},  {nullptr, "1000", "c.csv", false},
               {"0", "1000", "c.csv", false},     {"400", "-3", "c.csv", false},
               {"12x", "1000", "c.csv", false},   {"400", "2147483648", "c.csv", false},
               {"", "1000", "c.csv", false},      {"400", "1000", nullptr, false}};
  for (const Case& c : cases) {
    decayout::RunRequest request;
    request.csv = c.csv;
    std::string problem;
    SCOPED_TRACE(std::string(c.order ? c.order : "-") + " " +
                 (c.realisations ? c.realisations : "-") + " " + (c.csv ? "csv" : "-"));
    EXPECT_EQ(decayout::read_goe_sample(c.order, c.realisations, &request, &problem), c.ok);
    EXPECT_EQ(problem.empty(), c.ok);
    if (c.ok && c.order) {
      ASSERT_TRUE(request.sample);
      EXPECT_EQ(request.sample->nn, 400);
      EXPECT_EQ(request.sample->nstep, 1000);
    }
  }
}

}  // namespace

namespace {

// A table sampled at orders of its own per outer point (the ensemble engine's unbiased
// mode): a cell's x_limit takes the order of the row it reads. At (1, 0.5), row 1, nstep
// 100: nn 50 gives log10(10/(1 + 10^0.5)) = 0.380669 (beyond: finite_size 1), nn 5000
// log10(1000/(1 + 10^0.5)) = 2.380669 (inside).
TEST(CellTrustOrders, EachRowItsOwnOrder) {
  Table3x3 t;
  decayout::MeshCell cell = decayout::locate(1.0, 0.5, t.mesh, 3, t.lengths);
  ASSERT_EQ(cell.row, 1);
  decayout::GoeSample sample;
  sample.nstep = 100;
  sample.point_orders = {{0, 50, false}, {1, 5000, false}, {2, 50, false}};
  decayout::CellRow row;
  row.pout = std::pow(10.0, t.v[cell.row][cell.col]);
  decayout::set_lookup_trust(t.view(), cell, 1.0, 0.5, sample, &row);
  EXPECT_NEAR(*row.x_limit, 2.380669, 1e-6);
  EXPECT_FALSE(*row.finite_size);
  sample.point_orders = {{0, 5000, false}, {1, 50, false}, {2, 5000, false}};
  set_lookup_trust(t.view(), cell, 1.0, 0.5, sample, &row);
  EXPECT_NEAR(*row.x_limit, 0.380669, 1e-6);
  EXPECT_TRUE(*row.finite_size);
}

// The orders file goe_pout --orders writes: one line "x nn" per row of the GOE table (rows
// at x = 0, 1, 2); another count of lines, a line without a whole order, or an x that is
// not its row's, is refused; the marker 2147483647 reads as the large-spreading-width
// limit, no order.
TEST(CellTrustOrders, OrdersFileMustMatchTheTable) {
  struct Case {
    const char* text;
    int rows;
    bool ok;
  } cases[] = {{"0.00000 25\n1.00000 250\n2.00000 400\n", 3, true},
               {"0.00000 25\n1.00000 250\n", 3, false},
               {"0.00000 25\n1.00000 2.5e2\n2.00000 400\n", 3, false},
               {"0.00000 0\n1.00000 250\n2.00000 400\n", 3, false},
               {"2.00000 25\n1.00000 250\n0.00000 400\n", 3, false},
               {"0.00000 25\n1.00000 250\n2.00000 2147483647\n", 3, true}};
  const double row_x[3] = {0.0, 1.0, 2.0};
  for (const Case& c : cases) {
    char name[] = "/tmp/orders_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.text, std::strlen(c.text)), (ssize_t)std::strlen(c.text));
    close(fd);
    decayout::RunRequest request;
    request.csv = "cells.csv";
    std::string problem;
    ASSERT_TRUE(decayout::read_goe_sample(nullptr, name, "100", &request, &problem)) << problem;
    decayout::CellReport report(request);
    EXPECT_EQ(report.load_orders("p.out", c.rows, row_x), c.ok) << c.text;
    if (c.ok) {
      const std::vector<tables::PointOrder>& orders = report.sample()->point_orders;
      ASSERT_EQ(orders.size(), 3u);
      EXPECT_EQ(orders[0].nn, 25);
      EXPECT_EQ(orders[1].nn, 250);
      const bool limit = std::string(c.text).find("2147483647") != std::string::npos;
      EXPECT_EQ(orders[2].takes_limit, limit);
      EXPECT_EQ(orders[2].nn, limit ? 0 : 400);
    }
    unlink(name);
  }
}

}  // namespace
