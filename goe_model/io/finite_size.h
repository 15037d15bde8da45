// The finite size of the ND block: up to which x = log10(Gamma_down/D) a deck's nn
// reproduces the mean decay-out probability <P> of an unbounded GOE spectrum within the
// deck's own statistical error, and the warning goe_pout prints when its mesh goes beyond.
//
// The nn - 1 ND states fill a semicircle of radius R_band = 2 nn D/pi (mean spacing D at
// its centre). The SD strength, a Lorentzian of width Gamma_down, meets the edges of the
// band at relative order Gamma_down/R_band: a fraction
//   f = Gamma_down/(pi R_band) = 10^x/(2 nn)
// of it lies beyond the band and piles up in the few states near the edges, and the real
// part of the SD self-energy, (Gamma_down/2)(E/R_band), stretches the rest by the same
// order. Misplaced strength changes P by an amount of its own order: the bias is
//   Delta<P> = B f,  B of order 1.
// The statistical error of the mean of nstep realisations is sigma_P/sqrt(nstep). Where
// decay out is likely (R = Gamma_S/Gamma_N <~ 1 and Gamma_down >> D) both B and sigma_P
// scale with the loss 1 - <P>, which cancels; where it is rare (R >> 1) both P and its
// spread fall as 1/R. The ratio sigma_P/B, read off runs at nn against 4 nn, follows
//   sigma_P/B = 1/(1 + R)
// within a factor of about 2.5 for y = log10(R) from -2 to 3.5, nn = 51 .. 201 and
// nstep = 100 .. 1000. The bias passes the error, B f > sigma_P/sqrt(nstep), above
//   x_limit(y) = log10(2 nn/((1 + 10^y) sqrt(nstep))),
// which falls by about one unit of x per unit of y once 10^y > 1: the highest y of a deck
// sets its limit. Measured onsets (the first x from which the difference between nn and
// 4 nn stays beyond its error) lie within about 0.4 of x_limit; at y <= -3, where P is
// close to 1, the bias appears later than x_limit.
#pragma once
#include <string>

#include "deck.h"

namespace goe {

// log10(1 + 10^y), without overflow for any finite y.
double log10_one_plus_ratio(double y);

// x_limit = log10(2 nn/((1 + 10^y) sqrt(nstep))): above it an ND block of order nn
// biases <P> at inner point y by more than the statistical error of nstep realisations.
// nn and nstep at least 1.
double finite_size_x_limit(int nn, int nstep, double y);

// The order whose x_limit at y reaches x: 10^x (1 + 10^y) sqrt(nstep)/2 (infinite
// where that passes double), and its log10 (finite for any finite x and y).
double finite_size_nn_needed(double x, int nstep, double y);
double finite_size_log10_nn_needed(double x, int nstep, double y);

// The warning line, with its line end, for a deck whose outer mesh goes beyond x_limit at
// the highest inner point y of the deck; the empty string when the outer mesh stays at or
// below it. The deck's meshes must have passed check_meshes.
std::string finite_size_warning(const Deck& deck);
// The same for an engine that takes nn up to max_order.
std::string finite_size_warning(const Deck& deck, int max_order);

// The lines that follow the warning line: the limit at the inner points the tables are
// written at, as a table y -> x_limit, with the nn whose limit passes the highest outer
// point at that y where an order up to `max_order` (the engine's) does so, "covered"
// where the deck's own nn already does, and "none up to <max_order>" where no order the
// engine takes can. At most 8 rows: the first and last inner point and points evenly
// between. Every line begins "goe_pout: finite-size warning: " and ends with its line
// end; x and y in %.2f, nn as a whole number. The empty string where there is no warning.
std::string finite_size_table(const Deck& deck, int max_order);

// Prints finite_size_warning(deck) and finite_size_table(deck, max_order), when there is
// a warning, on standard error.
void warn_finite_size(const Deck& deck, int max_order);
void warn_finite_size(const Deck& deck);  // with this build's largest nn, NMAX

}  // namespace goe
