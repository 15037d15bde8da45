#include "orders_table.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table_input.h"

namespace tables {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The token at *p (after blanks), advancing *p past it; "" at the end of the line.
std::string next_token(const char** p) {
  while (**p && blank(**p)) ++*p;
  const char* start = *p;
  while (**p && !blank(**p)) ++*p;
  return std::string(start, *p - start);
}

// "x nn" of one line: x any number strtod reads whole (nan included: the row check
// refuses it), nn a whole decimal from 1 to INT_MAX. False when the line is not that.
bool parse_line(const char* line, std::string* x_text, PointOrder* order) {
  const char* p = line;
  *x_text = next_token(&p);
  const std::string nn_text = next_token(&p);
  if (x_text->empty() || nn_text.empty() || !next_token(&p).empty()) return false;
  char* end = nullptr;
  order->x = std::strtod(x_text->c_str(), &end);
  if (*end != '\0') return false;
  for (const char c : nn_text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  const long long nn = std::strtoll(nn_text.c_str(), &end, 10);
  if (errno != 0 || nn < 1 || nn > INT_MAX) return false;
  order->takes_limit = nn == kLargeSpreadingWidthOrder;
  order->nn = order->takes_limit ? 0 : (int)nn;
  return true;
}

bool same_x(double a, double b) { return std::fabs(a - b) <= kOrdersXTolerance; }

}  // namespace

int read_orders_table(const OrdersReader& cfg, FILE* in, std::vector<PointOrder>* orders) {
  orders->clear();
  LineReader reader(in, cfg.name);
  std::vector<PointOrder> read;
  std::vector<std::string> x_texts;
  while (reader.next()) {
    std::string x_text;
    PointOrder order;
    if (reader.continued() || reader.continues() || !parse_line(reader.line(), &x_text, &order)) {
      report_line_detail(reader, "expected \"x nn\" (nn a whole number from 1)");
      return 1;
    }
    read.push_back(order);
    x_texts.push_back(x_text);
  }
  if (reader.failed()) return 1;
  if ((int)read.size() != cfg.rows) {
    std::fprintf(stderr,
                 "The orders table %s holds %d outer points, the GOE table %d rows: it does not "
                 "belong to the GOE table, exiting\n",
                 cfg.name, (int)read.size(), cfg.rows);
    return 1;
  }
  for (int r = 0; r < cfg.rows; ++r) {
    if (same_x(read[r].x, cfg.row_x[r])) continue;  // false for a NaN on either side
    std::fprintf(stderr,
                 "%s line %d: x %s is not the x %.5f of row %d of the GOE table %s: the orders "
                 "belong to another table or are out of order, exiting\n",
                 cfg.name, r + 1, x_texts[r].c_str(), cfg.row_x[r], r + 1, cfg.goe_name);
    return 1;
  }
  *orders = std::move(read);
  return 0;
}

}  // namespace tables
