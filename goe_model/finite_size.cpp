/*
 * Checks whether a deck's outer mesh passes the x above which an ND block of order nn biases <P>
 * beyond the statistical error of nstep realisations. finite_size_warning compares the mesh's
 * highest point with that limit, sizes the nn that would cover it, and builds the line;
 * warn_finite_size prints it.
 */
#include "finite_size.h"

#include <cmath>
#include <cstdio>

#include "hamiltonian.h"
#include "mesh.h"

namespace goe {

double finite_size_x_limit(int nn, int nstep) {
  // Example: nn = 101, nstep = 100 gives log10(2 * 0.5 * 101 / 10) = log10(10.1), about 1.004.
  return std::log10(2.0 * kFiniteSizeSpread * (double)nn / std::sqrt((double)nstep));
}

double finite_size_nn_needed(double x, int nstep) {
  // Example: x = 2, nstep = 100 gives 100 * 10 / 1 = 1000.
  return std::ceil(std::pow(10.0, x) * std::sqrt((double)nstep) / (2.0 * kFiniteSizeSpread));
}

float highest_outer_point(const Deck& deck) {
  const int n_x = mesh_count(deck.gdown_low, deck.gdown_high, deck.gdown_step);
  float x = deck.gdown_low, highest = x;
  // Keeps the largest value, not the last, so any sign of step is covered.
  for (int k = 1; k < n_x; ++k) {
    x = x + deck.gdown_step;
    if (x > highest) highest = x;
  }
  return highest;
}

std::string finite_size_warning(const Deck& deck) {
  const double limit = finite_size_x_limit(deck.nn, deck.nstep);
  const double reach = (double)highest_outer_point(deck);
  // The negated test also returns no warning when limit or reach is NaN.
  if (!(reach > limit)) return "";
  // The order needed may pass the build's limit NMAX (and any int): said so, in a
  // form that stays short.
  const double needed = finite_size_nn_needed(reach, deck.nstep);
  char need[64];
  if (needed < 1e9)
    std::snprintf(need, sizeof need, "%.0f", needed);
  else
    std::snprintf(need, sizeof need, "%.2e", needed);
  char beyond[64];
  std::snprintf(beyond, sizeof beyond, " (this build takes nn up to NMAX = %d)", NMAX);
  char line[400];
  std::snprintf(line, sizeof line,
                "goe_pout: finite-size warning: nn = %d biases <P> beyond the statistical "
                "error of nstep = %d for x = log10(Gamma_down/D) > %.2f; the mesh reaches "
                "%.2f; nn >= %s would cover it%s\n",
                deck.nn, deck.nstep, limit, reach, need, needed > (double)NMAX ? beyond : "");
  return line;
}

void warn_finite_size(const Deck& deck) {
  const std::string line = finite_size_warning(deck);
  if (!line.empty()) std::fputs(line.c_str(), stderr);
}

}  // namespace goe
