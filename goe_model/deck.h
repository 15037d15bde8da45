// The input deck of goe_pout, read in Fortran list-directed style: four reads, each
// starting on a new line; values separated by blanks, commas or line ends; a read that
// needs more values goes on to the next lines; values left on a read's last line are
// ignored. Reals in decimal or exponent form, also with a d/D exponent (1.0d-3).
#pragma once
#include <cstdio>
#include <string>

namespace goe {

struct Deck {
  int nstep = 0, nn = 0;                              // read 1
  float gdown_low = 0, gdown_high = 0, gdown_step = 0;  // read 2: x = log10(Gdown/D)
  float g2g1_low = 0, g2g1_high = 0, g2g1_step = 0;     // read 3: y = log10(g2g1)
  int skip_diag = 0, dump_weights = 0, dump_text = 0;   // read 4
  int gauss_draw = 0, alt_scale = 0, fixed_coupling = 0;
};

// Parses a deck. Returns false and a one-line description in *error when the text ends
// early, holds a value of the wrong form (also a real that is not finite or an integer
// outside 32 bits), nstep or nn is below 1, or a mesh step is 0.
bool read_deck(const std::string& text, Deck* deck, std::string* error);
// The same on everything that `in` holds up to its end.
bool read_deck(FILE* in, Deck* deck, std::string* error);

}  // namespace goe
