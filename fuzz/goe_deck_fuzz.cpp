// Fuzz target: the input deck of goe_pout, and what the program derives from a deck
// before its first realisation: the mesh counts, the start-up check, the mesh check
// that refuses decks before any file is written, and the mesh and header lines of the
// GOE table. The deck is read from a stream line by line and from the whole text: both
// readers must agree on every input.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "deck.h"
#include "fuzz_input.h"
#include "mesh.h"
#include "table_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  goe::Deck deck, from_text;
  std::string error, text_error;
  fuzz::InputStream in(data, size);
  const bool ok = goe::read_deck(in.file(), &deck, &error);
  const bool text_ok = goe::read_deck(std::string(reinterpret_cast<const char*>(data), size),
                                      &from_text, &text_error);
  FUZZ_CHECK(ok == text_ok && error == text_error);
  if (!ok) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(std::memcmp(&deck, &from_text, sizeof deck) == 0);
  FUZZ_CHECK(deck.nstep >= 1 && deck.nn >= 1);
  FUZZ_CHECK(std::isfinite(deck.gdown_low) && std::isfinite(deck.gdown_high) &&
             std::isfinite(deck.gdown_step) && deck.gdown_step != 0.0f);
  FUZZ_CHECK(std::isfinite(deck.g2g1_low) && std::isfinite(deck.g2g1_high) &&
             std::isfinite(deck.g2g1_step) && deck.g2g1_step != 0.0f);

  int n_x = goe::mesh_count(deck.gdown_low, deck.gdown_high, deck.gdown_step);
  int n_y = goe::mesh_count(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  goe::mesh_check(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  FUZZ_CHECK(n_x >= 0 && n_y >= 0);
  // An accepted deck has points on both meshes, and finite couplings from its first x on.
  std::string mesh_error;
  if (goe::check_meshes(deck, &mesh_error)) {
    FUZZ_CHECK(n_x >= 1 && n_y >= 1 && n_x < INT_MAX);
    const goe::OuterPoint first = goe::outer_point(deck.gdown_low);
    FUZZ_CHECK(std::isfinite(first.g) && std::isfinite(first.v));
  } else {
    FUZZ_CHECK(!mesh_error.empty());
  }

  // Every field of the table is 9 characters wide (12 for the exponent field).
  FUZZ_CHECK(goe::mesh_line(deck.gdown_low, deck.gdown_high, deck.gdown_step).size() == 32);
  FUZZ_CHECK(goe::mesh_line(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step).size() == 32);
  // The first outer point and the one after it, as the scan forms them.
  float x = deck.gdown_low;
  for (int k = 0; k < 2; ++k) {
    FUZZ_CHECK(goe::header_line(x, goe::outer_point(x).g).size() == 5 + 9 + 1 + 12 + 1);
    x = x + deck.gdown_step;
  }
  return 0;
}
