// The random Hamiltonian of the decay-out model: one SD state (index 1, energy 0)
// coupled to nn - 1 ND states whose mutual Hamiltonian is drawn from the GOE, and the
// uniform generator that feeds it. Single precision throughout, apart from the
// generator state and the elementary functions (double, rounded to float at once).
#pragma once
#include <cmath>

namespace goe {

// Array limits, fixed at build time.
constexpr int NMAX = 1000;   // matrix dimension nn; leading dimension of hmat
constexpr int NTRY = 1000;   // realisations nstep per outer mesh point
constexpr int NMESH = 1500;  // inner mesh points

// Element (i, j) of a column-major array with leading dimension NMAX, indices from 1.
inline int at(int i, int j) { return (i - 1) + NMAX * (j - 1); }

// Switches of the draw, filled once from the input deck.
struct Contr {
  int gauss_draw = 0;      // 0: rule E (cos(pi u2) ln(1 - u1)); else rule G (Box-Muller)
  int alt_scale = 0;       // 0: s = sqrt(n-1) D/pi; else s = sqrt(n-1) D/(sqrt2 * 0.9 * pi)
  int fixed_coupling = 0;  // 0: couplings drawn; else every coupling = sqrt(2/pi) V
};
// The model's switches record beside the shared block (shared_block.h), read by setmat:
// filled from the run's settings by the engine that calls setmat (ReferenceEngine). The
// fast engine never reads it: it draws with its own copy of the settings' switches
// (FastRun), so that an MPI rank that makes no reference engine needs no fill.
extern Contr contr;

// The generator state of setmat, prescribed by the model: one stream for the whole run,
// never reseeded by the program; the fast engine jumps it ahead as setmat would leave it.
// The state after m draws is 123457 * 16807^m mod (2^31 - 1).
constexpr double kSeedStart = 123457.0;
extern double dseed;

// Minimal-standard multiplicative congruential generator (multiplier 7^5, modulus
// 2^31 - 1). Advances `seed` and returns seed/2147483711 rounded to float, in (0, 1).
float random(double& seed);

// The period of the generator: the multiplier 16807 is a primitive root of 2^31 - 1, so
// the state runs through all 2^31 - 2 non-zero residues before it repeats.
constexpr long long kGeneratorPeriod = 2147483646LL;

// Number of deviate pairs one setmat call of order n draws.
inline long long setmat_pairs(int n) {
  return n < 2 ? 0 : (long long)n * (n - 1) / 2 + 2LL * n - 3;
}

// pi as the model forms it: 4 atan(1) with atan(1) rounded to float first, the product
// in float: 3.14159274.
inline float model_pi() { return 4.0f * (float)std::atan(1.0f); }

// The scales of one setmat call of order n with mean ND level spacing d under the
// switches c, each rounded to float where the model rounds it; the draws of both
// engines and the driver's coupling take them from here.
struct DrawScales {
  float pi;        // model_pi()
  float mean_abs;  // sqrt(2/pi) = 0.79788452: the coupling under fixed_coupling is mean_abs V
  float sqrt2;     // sqrt(2) = 1.41421354: the ND diagonal's scale is sqrt2 * s
  // The ND off-diagonal scale: sqrt(n-1) d/pi (alt_scale = 0: mean spacing d at the
  // centre of the semicircle of n - 1 states), or sqrt(n-1) d/(sqrt2 * 0.9 * pi);
  // sqrt(n-1) rounded to float, the rest held in double and rounded once.
  float s;
};
DrawScales draw_scales(int n, float d, const Contr& c);

// Fills the leading n x n block of `hmat` (column-major, leading dimension NMAX) with
// one realisation: hmat(1,1) = 0; couplings hmat(1,i) = hmat(i,1) with scale v (the
// coupling V, MeV-free units of D); ND block with off-diagonal scale s and diagonal
// scale sqrt2*s, where s gives mean level spacing d at the centre of the ND spectrum.
// Draws n(n-1)/2 + 2n - 3 pairs from dseed in the order couplings, upper ND triangle
// (diagonal positions included, then overwritten), ND diagonal.
void setmat(int n, float* hmat, float v, float d);

}  // namespace goe
