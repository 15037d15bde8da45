/*
 * Writes the zero-filled rows that close each decay-out table after its visited spins.
 */
#include "decayout_rows.h"

namespace decayout {

void write_filler_rows(FILE* out, int first) {
  for (int s = first; s <= kLastFillerLabel; s += 2) {
    std::fprintf(out, " %d ", s);
    for (int k = 0; k < kExcPoints; ++k) std::fprintf(out, " 0.00000  ");
    std::fprintf(out, "\n");
  }
}

}  // namespace decayout
