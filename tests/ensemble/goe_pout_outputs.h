// goe_pout's inputs and outputs as the end-to-end statistical tests use them: a deck
// written from its numbers, the rows of a GOE-layout table (fort.13, the standard-error
// file), the binary weight dump (fort.12), and P of every realisation from its weights.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace goe::ensemble {

// The numbers of a deck: nstep realisations of order nn per outer point, the outer mesh
// x = log10(Gamma_down/D) and the inner mesh y = log10(Gamma_S/Gamma_N) as low, high,
// step; Gaussian draws (the only ones the ensemble engine samples), the diagonalisation
// done, the weights dumped in binary when `dump_weights`.
struct DeckNumbers {
  int nstep = 0, nn = 0;
  double x_low = 0, x_high = 0, x_step = 1;
  double y_low = 0, y_high = 0, y_step = 1;
  int dump_weights = 0, alt_scale = 0, fixed_coupling = 0;
};

// The deck text: switches skip_diag dump_weights dump_text gauss_draw alt_scale
// fixed_coupling on the fourth line.
inline std::string deck_text(const DeckNumbers& d) {
  char text[256];
  std::snprintf(text, sizeof text, "%d %d\n%.9g %.9g %.9g\n%.9g %.9g %.9g\n0 %d 0 1 %d %d\n",
                d.nstep, d.nn, d.x_low, d.x_high, d.x_step, d.y_low, d.y_high, d.y_step,
                d.dump_weights, d.alt_scale, d.fixed_coupling);
  return text;
}

// The rows of a GOE-layout table with ny inner points: after the two mesh lines, per
// outer point the header (x, 10^x) and ny values. rows[ix][j]: the value of fort.13
// (log10 <P>, 5 decimals) or of the standard-error file (s, 7 digits). Empty when the
// table does not hold whole rows.
inline std::vector<std::vector<double>> table_rows(const std::string& table, int ny) {
  std::istringstream in(table);
  std::string line;
  for (int n = 0; n < 2 && std::getline(in, line); ++n) {
  }
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  const std::size_t per_row = 2 + (std::size_t)ny;
  if (tokens.empty() || tokens.size() % per_row != 0) return {};
  std::vector<std::vector<double>> rows(tokens.size() / per_row);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int j = 0; j < ny; ++j)
      rows[r].push_back(std::strtod(tokens[r * per_row + 2 + j].c_str(), nullptr));
  return rows;
}

// The variance fort.13's printing adds to a mean <P>: log10 <P> is written with 5
// decimals. The values of a table spread over many units of that digit, so the rounding
// error acts as noise uniform in +-0.5e-5 dex, independent of the sampling: variance
// (1e-5)^2/12 dex^2, in <P> (ln 10 <P>)^2 (1e-5)^2/12. (A uniform variance rather than
// half a unit in quadrature, which would count it three times over.) It matters only
// where 1 - <P> is small: one printed unit is 2.3e-5 of <P>.
inline double printing_variance(double mean) {
  const double ln10 = 2.302585092994046;
  return (ln10 * mean) * (ln10 * mean) * 1e-10 / 12.0;
}

// The records of a binary weight dump of order nn: per realisation a 4-byte little-endian
// length 4 nn, nn little-endian floats, the length again. Empty when a record is not of
// that form.
inline std::vector<std::vector<float>> dump_records(const std::string& dump, int nn) {
  auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | (unsigned char)dump[at + b];
    return v;
  };
  const std::size_t record = 4 * (std::size_t)nn + 8;
  std::vector<std::vector<float>> records;
  for (std::size_t at = 0; at + record <= dump.size(); at += record) {
    if (le32(at) != 4u * nn || le32(at + record - 4) != 4u * nn) return {};
    std::vector<float> w(nn);
    for (int i = 0; i < nn; ++i) {
      const std::uint32_t bits = le32(at + 4 + 4 * (std::size_t)i);
      std::memcpy(&w[i], &bits, 4);
    }
    records.push_back(std::move(w));
  }
  if (records.size() * record != dump.size()) return {};
  return records;
}

// The decay-out probability of one realisation with SD weights w for the width ratio
// r = Gamma_S/Gamma_N, in double: P = sum_i w_i q_i/(q_i + w_i r), q_i = 1 - w_i (the
// SD strength in state i leaves into the ND states with probability q_i/(q_i + w_i r)).
inline double decay_probability_of(const std::vector<float>& w, double r) {
  double p = 0;
  for (float wi : w) {
    const double q = 1.0 - (double)wi;
    p += (double)wi * q / (q + (double)wi * r);
  }
  return p;
}

}  // namespace goe::ensemble
