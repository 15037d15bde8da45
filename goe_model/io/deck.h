// The input deck of goe_pout, read in Fortran list-directed style: four reads, each
// starting on a new line; values separated by blanks, commas or line ends; a read that
// needs more values goes on to the next lines; values left on a read's last line are
// ignored. Reals in decimal or exponent form, also with a d/D exponent (1.0d-3).
// The deck is read line by line and only as far as the four reads need: standard input
// may stay open after it (a pipe), and what follows the last read is never read.
#pragma once
#include <cstdio>
#include <string>

namespace goe {

// The longest deck line taken, in bytes without its line end: a longer line (a file
// without line ends, /dev/zero) is an error instead of a search for its end.
constexpr long kMaxDeckLine = 1L << 20;  // 1 MiB

struct Deck {
  int nstep = 0, nn = 0;                                // read 1
  float gdown_low = 0, gdown_high = 0, gdown_step = 0;  // read 2: x = log10(Gdown/D)
  float g2g1_low = 0, g2g1_high = 0, g2g1_step = 0;     // read 3: y = log10(g2g1)
  int skip_diag = 0, dump_weights = 0, dump_text = 0;   // read 4
  int gauss_draw = 0, alt_scale = 0, fixed_coupling = 0;
};

// Parses a deck. Returns false and a one-line description in *error when the text ends
// early, holds a value of the wrong form (also a real that is not finite or an integer
// outside 32 bits), nstep or nn is below 1, a mesh step is 0, or a line the reads reach
// is longer than kMaxDeckLine.
bool read_deck(const std::string& text, Deck* deck, std::string* error);
// The same on the lines of `in`, read up to the line end of the last value read 4 takes
// (or the end of the input); also false when reading fails.
bool read_deck(FILE* in, Deck* deck, std::string* error);

}  // namespace goe
