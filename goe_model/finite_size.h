// The finite size of the ND block: up to which x = log10(Gamma_down/D) a deck's nn
// reproduces the mean decay-out probability <P> of an unbounded GOE spectrum within
// the deck's own statistical error, and the warning goe_pout prints when its outer
// mesh goes beyond.
//
// The nn - 1 ND states fill a semicircle of radius R = 2 nn D/pi (mean spacing D at its
// centre). The SD state, coupled to them with spreading width Gamma_down, feels the
// edge of the band at relative order Gamma_down/R: the real part of its self-energy,
// (Gamma_down/2)(E/R), widens its strength function by the factor 1/(1 - Gamma_down/(2R)),
// and a fraction Gamma_down/(pi R) = 10^x/(2 nn) of the Lorentzian lies beyond the band
// and is piled up near its edges. Both raise the SD weights w_i by a relative amount of
// order Gamma_down/R, so the loss 1 - <P> grows by the same relative amount:
//   bias      Delta<P>  ~  k (1 - <P>) 10^x/(2 nn).
// The spread of P over the realisations scales with the same loss, sigma_P = r (1 - <P>)
// (r between 0.1 and 0.7 in the variance tables), so the statistical error of the mean is
//   error              =  r (1 - <P>)/sqrt(nstep).
// The loss cancels from bias > error, which leaves one condition for every inner point:
//   10^x/(2 nn) > c/sqrt(nstep),  c = r/k,
//   x > x_limit = log10(2 c nn/sqrt(nstep)).
// Runs at nn against 4 nn (nn = 51, 101, 201; nstep = 100, 400, 1000; y = -1 .. 1) put the
// onset of a difference beyond the error at c = 0.5 within +-0.25 in x, which gives
//   x_limit = log10(nn/sqrt(nstep)).
#pragma once
#include <string>

#include "deck.h"

namespace goe {

// c of the criterion: the statistical error of <P> in units of the bias per 10^x/(2 nn).
constexpr double kFiniteSizeSpread = 0.5;

// x_limit = log10(2 c nn/sqrt(nstep)): above it an ND block of order nn biases <P> by
// more than the statistical error of nstep realisations. nn and nstep at least 1.
double finite_size_x_limit(int nn, int nstep);

// The order whose x_limit reaches x at nstep realisations: 10^x sqrt(nstep)/(2 c),
// rounded up (a double: beyond any int for large x).
double finite_size_nn_needed(double x, int nstep);

// The largest outer point the scan of `deck` meets (x = x + step in float, as the scan
// accumulates it); the deck's meshes must have passed check_meshes.
float highest_outer_point(const Deck& deck);

// The warning line for a deck whose outer mesh goes beyond x_limit, with its line end;
// the empty string when the mesh stays at or below x_limit.
std::string finite_size_warning(const Deck& deck);

// Prints finite_size_warning(deck), when there is one, on standard error.
void warn_finite_size(const Deck& deck);

}  // namespace goe
