// Fuzz target: the orders file reader (goe_pout --orders, read by the evaluators'
// --goe-orders), held against the rows of two GOE tables: the example deck's 101 outer
// points x = -5.0 .. 5.0 in steps of 0.1, and three rows at 0, 1, 2.
#include <climits>
#include <cmath>
#include <vector>

#include "fuzz_input.h"
#include "orders_table.h"

namespace {

struct Rows {
  std::vector<double> x;
};

const std::vector<Rows>& tables_of_rows() {
  static const std::vector<Rows> rows = [] {
    Rows example, three{{0.0, 1.0, 2.0}};
    // x as goe_pout's header writes it: the float point, five decimals.
    for (int i = 0; i <= 100; ++i)
      example.x.push_back(std::round((double)(float)(-5.0f + 0.1f * (float)i) * 1e5) / 1e5);
    return std::vector<Rows>{example, three};
  }();
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const Rows& rows : tables_of_rows()) {
    fuzz::InputStream in(data, size);
    std::vector<tables::PointOrder> orders;
    const int n = (int)rows.x.size();
    const int status =
        tables::read_orders_table({"orders", "p.out", rows.x.data(), n}, in.file(), &orders);
    FUZZ_CHECK(status == 0 || status == 1);
    if (status == 1) {
      FUZZ_CHECK(orders.empty());
      continue;
    }
    // Read: one order per row, each at its row's x, a whole order from 1 below the
    // marker or the marker decoded (no order).
    FUZZ_CHECK((int)orders.size() == n);
    for (int r = 0; r < n; ++r) {
      FUZZ_CHECK(std::fabs(orders[r].x - rows.x[r]) <= tables::kOrdersXTolerance);
      if (orders[r].takes_limit)
        FUZZ_CHECK(orders[r].nn == 0);
      else
        FUZZ_CHECK(orders[r].nn >= 1 && orders[r].nn < INT_MAX);
    }
  }
  return 0;
}
