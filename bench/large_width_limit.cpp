// The large-spreading-width limit of <P> (ensemble_limits.h) on the mesh of a goe_pout
// deck, walked as goe_pout walks it (x and y accumulated in float), for comparing a
// table of the ensemble engine with what large nn tends to.
//
//   large_width_limit < DECK
//
// Prints one line per cell, outer point by outer point: x (%.5f, as the tables' header
// lines write it), y (%.5f) and the limit of <P> (%.17g). Exit status 1, with the
// reason on standard error, when the deck cannot be read or its mesh is not one
// goe_pout takes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "deck.h"
#include "engine.h"
#include "ensemble_limits.h"
#include "mesh.h"

int main(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s < DECK (the limit of <P> per cell on its mesh)\n", argv[0]);
    return 2;
  }
  goe::Deck deck;
  std::string error;
  if (!goe::read_deck(stdin, &deck, &error)) {
    std::fprintf(stderr, "large_width_limit: the deck on standard input: %s\n", error.c_str());
    return 1;
  }
  if (!goe::check_meshes(deck, &error)) {
    std::fprintf(stderr, "large_width_limit: the deck's mesh: %s\n", error.c_str());
    return 1;
  }
  const int n_x = goe::mesh_count(deck.gdown_low, deck.gdown_high, deck.gdown_step);
  const int n_y = goe::mesh_count(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  std::vector<float> ys;
  float y = deck.g2g1_low;
  for (int j = 0; j < n_y; ++j) {
    ys.push_back(y);
    y = y + deck.g2g1_step;
  }
  for (const goe::ScanPoint& point : goe::scan_points(deck.gdown_low, deck.gdown_step, n_x))
    for (float yj : ys)
      if (std::printf("%.5f %.5f %.17g\n", (double)point.x, (double)yj,
                      goe::ensemble::large_width_limit((double)point.x, (double)yj)) < 0) {
        std::fprintf(stderr, "large_width_limit: cannot write standard output\n");
        return 1;
      }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "large_width_limit: cannot write standard output\n");
    return 1;
  }
  return 0;
}
