// Row layout shared by the decay-out tables: one row per visited spin with the 26
// excitation energies 0, 0.2, ..., 5.0 MeV, then filler rows up to label 61.
#pragma once
#include <cstdio>

namespace decayout {

constexpr int kExcPoints = 26;  // 0 to 5 MeV in steps of 0.2 MeV
constexpr int kLastFillerLabel = 61;

// Filler rows labelled first, first + 2, ... <= 61: " %d " then 26 times " 0.00000  "
// (five decimals). Nothing when first > 61.
void write_filler_rows(FILE* out, int first);

}  // namespace decayout
