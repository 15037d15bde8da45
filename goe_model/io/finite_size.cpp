/*
 * Works out up to which outer point x a deck's nn keeps the finite-size bias of <P> below the
 * statistical error, and builds the warning and table goe_pout prints when the outer mesh goes
 * further. The limit formula comes from the tables code, and the order needed at (x, y) is
 * computed here both directly and as a logarithm. finite_size_warning compares the highest outer
 * point with the limit at the highest inner point, where the limit is lowest. finite_size_table
 * repeats that comparison at up to 8 inner points, and warn_finite_size prints both only when the
 * warning is not empty. Both highest points come from highest_mesh_point, so the deck must first
 * pass check_meshes.
 */
#include "finite_size.h"

#include <cmath>
#include <cstdio>

#include "finite_size_limit.h"
#include "hamiltonian.h"
#include "mesh.h"

namespace goe {

double log10_one_plus_ratio(double y) { return tables::log10_one_plus_ratio(y); }

double finite_size_x_limit(int nn, int nstep, double y) {
  return tables::finite_size_x_limit(nn, nstep, y);
}

double finite_size_nn_needed(double x, int nstep, double y) {
  // Example: x = 2, nstep = 100, y = 0 gives 100 * 2 * 10 / 2 = 1000. A large x or y makes this
  // product infinite.
  return std::pow(10.0, x) * (1.0 + std::pow(10.0, y)) * std::sqrt((double)nstep) / 2.0;
}

double finite_size_log10_nn_needed(double x, int nstep, double y) {
  // Computed as a sum of logarithms, so it stays finite where the direct product overflows. The
  // same example gives 2 + log10 2 + 1 - log10 2 = 3.
  return x + log10_one_plus_ratio(y) + 0.5 * std::log10((double)nstep) - std::log10(2.0);
}

namespace {

// The order asked for at (x, y), rounded up: in full below 10^9, as a power of ten
// above (the number may pass any integer type, and double).
std::string order_text(double x, int nstep, double y) {
  const double needed = finite_size_nn_needed(x, nstep, y);
  char text[64];
  // Below 10^9 the rounded-up order prints as a whole number without an exponent. Above that it is
  // written from the logarithm with one decimal, for example "10^12.3".
  if (needed < 1e9)
    std::snprintf(text, sizeof text, "%.0f", std::ceil(needed));
  else
    std::snprintf(text, sizeof text, "10^%.1f", finite_size_log10_nn_needed(x, nstep, y));
  return text;
}

}  // namespace

std::string finite_size_warning(const Deck& deck) { return finite_size_warning(deck, NMAX); }

std::string finite_size_warning(const Deck& deck, int max_order) {
  const double y = (double)highest_mesh_point(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  const double limit = finite_size_x_limit(deck.nn, deck.nstep, y);
  const double reach = (double)highest_mesh_point(deck.gdown_low, deck.gdown_high, deck.gdown_step);
  // The test is written as a negation, so a NaN limit also gives no warning.
  if (!(reach > limit)) return "";
  char beyond[64] = "";
  // The exact engines' limit is the model's NMAX (the line as it always read); another
  // engine's is its own.
  if (finite_size_nn_needed(reach, deck.nstep, y) > (double)max_order)
    std::snprintf(beyond, sizeof beyond,
                  max_order == NMAX ? " (this build takes nn up to NMAX = %d)"
                                    : " (the engine takes nn up to %d)",
                  max_order);
  char line[512];
  std::snprintf(line, sizeof line,
                "goe_pout: finite-size warning: nn = %d biases <P> beyond the statistical "
                "error of nstep = %d for x = log10(Gamma_down/D) > %.2f at y = "
                "log10(Gamma_S/Gamma_N) = %.2f (further at lower y); the mesh reaches "
                "%.2f; nn >= %s would cover it%s\n",
                deck.nn, deck.nstep, limit, y, reach, order_text(reach, deck.nstep, y).c_str(),
                beyond);
  return line;
}

std::string finite_size_table(const Deck& deck, int max_order) {
  // Whether there is a warning depends only on the reach and the limit, not on the order, so the
  // NMAX form of the test decides for every max_order.
  if (finite_size_warning(deck).empty()) return "";
  const double reach = (double)highest_mesh_point(deck.gdown_low, deck.gdown_high, deck.gdown_step);
  const int n_y = mesh_count(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  const char* lead = "goe_pout: finite-size warning: ";
  char line[256];
  std::snprintf(line, sizeof line,
                "%s       y  x_limit  nn whose x_limit passes x = %.2f (the highest outer point)\n",
                lead, reach);
  std::string table = line;
  const int rows = n_y < 8 ? n_y : 8;
  for (int k = 0; k < rows; ++k) {
    // Inner point index from 0 to n_y - 1, evenly; y as the scan reaches it (float steps).
    const int index = rows == 1 ? 0 : (int)std::lround((double)k * (n_y - 1) / (rows - 1));
    float y = deck.g2g1_low;
    for (int j = 0; j < index; ++j) y += deck.g2g1_step;
    const double limit = finite_size_x_limit(deck.nn, deck.nstep, y);
    const double needed = finite_size_nn_needed(reach, deck.nstep, y);
    char order[64];
    // Each row falls into exactly one of three cases: the deck's nn already covers x, an order the
    // engine takes would cover it, or none would.
    if (!(reach > limit))
      std::snprintf(order, sizeof order, "covered by nn = %d", deck.nn);
    else if (needed <= (double)max_order)
      std::snprintf(order, sizeof order, "%.0f", std::ceil(needed));
    else
      std::snprintf(order, sizeof order, "none up to %d (the engine's largest nn)", max_order);
    std::snprintf(line, sizeof line, "%s%8.2f %8.2f  %s\n", lead, (double)y, limit, order);
    table += line;
  }
  return table;
}

void warn_finite_size(const Deck& deck, int max_order) {
  const std::string line = finite_size_warning(deck, max_order);
  // The table is built and printed only when the warning line exists, and both go out in a single
  // fputs.
  if (!line.empty()) std::fputs((line + finite_size_table(deck, max_order)).c_str(), stderr);
}

void warn_finite_size(const Deck& deck) { warn_finite_size(deck, NMAX); }

}  // namespace goe
