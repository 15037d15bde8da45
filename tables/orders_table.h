// Reader of the orders file goe_pout --orders writes beside a GOE table sampled at orders
// of its own per outer point (the ensemble engine's unbiased mode): one line "x nn" per
// outer point, in the GOE table's row order, x as the row's header line gives it (five
// decimals) and nn the order of the ND block its realisations were drawn at.
//
// The order 2147483647 (the largest int) is no order: it marks an outer point whose cells
// take the large-spreading-width limit (the large-nn value of <P>). The reader decodes it
// into PointOrder::takes_limit, so nothing downstream mistakes it for an nn.
//
// The file is held against the GOE table it is to belong to, line by line: a line whose x
// is not the x of that row (lines in reverse order, another deck's orders with the same
// count of points, an x of nan), another count of lines, or an nn that is not a whole
// number from 1 is refused with a message naming the file and the line (and both x).
// Read without that check the orders of one point would set the finite-size limit of
// another.
#pragma once
#include <cstdio>
#include <vector>

namespace tables {

// The order of an outer point whose cells take the large-spreading-width limit.
inline constexpr int kLargeSpreadingWidthOrder = 2147483647;

// One line of the orders file, decoded.
struct PointOrder {
  double x = 0;              // the outer point, as the line gives it
  int nn = 0;                // the order its realisations were drawn at; 0 when takes_limit
  bool takes_limit = false;  // the marker: cells of the point take the large-spreading-width
                             // limit, a value of no finite order
};

// What the orders file is read against: the GOE table's rows.
struct OrdersReader {
  const char* name;      // the orders file, in the messages
  const char* goe_name;  // the GOE table, in the messages
  const double* row_x;   // x of each row of the GOE table, as its header line gives it
  int rows;              // rows of the GOE table
};

// Two x agree when they are the same to the five decimals both files write them with.
inline constexpr double kOrdersXTolerance = 0.5e-5;

// Reads the orders file from `in` into `orders` (one entry per row of the GOE table).
// Returns the exit status: 0 when every line was read and matches its row, 1 after the
// message "<name> line <n>: ..." (a read error: the reader's message); `orders` is then
// left empty.
int read_orders_table(const OrdersReader& cfg, FILE* in, std::vector<PointOrder>* orders);

}  // namespace tables
