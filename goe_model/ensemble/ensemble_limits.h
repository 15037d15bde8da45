// Closed limits of the mean decay-out probability <P> of the model (energies in units of
// the mean ND level spacing D), for checking the ensemble engine, and the order nn an
// outer point needs for a given finite-size bias. x = log10(Gamma_down/D), y = log10(R),
// R = Gamma_S/Gamma_N.
#pragma once

namespace goe::ensemble {

// The large-spreading-width limit, Gamma_down >> D and nn D >> Gamma_down:
//   <P> = E_xi[ xi/sqrt(1 + kappa xi) ],  kappa = (2/pi) 10^(y - x),  xi ~ chi^2_1.
// Derivation: the SD strength of an eigenstate at energy E is a Lorentzian of width
// Gamma_down times a Porter-Thomas factor, w = a xi/(1 + t^2), t = 2E/Gamma_down,
// a = 2D/(pi Gamma_down) (mean strength per level, sum 1), with xi ~ chi^2_1 of mean 1
// independent of E. Each w << 1, so q = 1 - w ~ 1 and P = sum_i w_i/(1 + w_i R); with
// level density 1/D, P = (Gamma_down/2D) int dt E[a xi/(1 + t^2 + a R xi)]
// = (Gamma_down/2D) a pi E[xi/sqrt(1 + a R xi)] = E[xi/sqrt(1 + a R xi)], a R = kappa.
// A function of x - y alone; relative error O(D/Gamma_down) (q = 1 - w, the discrete
// spectrum). Limits: 1 - (3/2) kappa for kappa -> 0; sqrt(2/(pi kappa)) = 10^((x-y)/2)
// for kappa -> oo. Evaluated by quadrature to about 1e-12.
double large_width_limit(double x, double y);

// The same limit for the sampler's coupling mode and ND scale (EnsembleSetup), kappa
// being the mean SD strength per ND level times R: kappa = 2 R/(pi rho0^2 gamma) with
// gamma = 2 pi <v^2> rho0 the spreading width in units of D and rho0 the ND level
// density at the SD energy: rho0 = 1 (alt_scale = 0) or sqrt2 0.9 (the alternative
// scale's semicircle is narrower), <v^2> = V^2 (random couplings) or (2/pi) V^2 (fixed
// couplings: their norm in a uniformly random direction of the ND eigenbasis, whose
// components tend to normals). Hence kappa is that of large_width_limit times
// (pi/2 if fixed_coupling) / rho0^2.
double large_width_limit(double x, double y, int fixed_coupling, int alt_scale);

// The error of log10 of the limit against the sampler's nn -> oo mean (dex) at any y, an
// upper estimate from measurements at x = 1 .. 2.5, y = -3.5 .. 3.5 (ensemble_limits.cpp):
// 0.05 10^-x, of order D/Gamma_down.
double large_width_error(double x);

// The square-root law, Gamma_down << D and Gamma_down << R D:
//   <P> = pi E|v_k| /(D sqrt(R)),
// E|v_k| the mean absolute coupling of the SD state to one ND eigenstate.
// Derivation: with |v| << D the SD state mixes with one ND level at a time; for a
// level at distance E the pair [[0, v], [v, E]] has SD weights w and 1 - w with
// w (1 - w) = v^2/(E^2 + 4 v^2) and w = (1 + sin th)/2, E = 2|v| tan th. Its P is
// w(1-w)[1/((1-w) + w R) + 1/(w + (1-w) R)], and the ND levels have density 1/D at the
// SD energy (the one-point density; their mutual repulsion does not enter), so
// <P> = (E|v|/D) int dt P_pair(t) with E = |v| t, and in th the integral is
// int_{-pi/2}^{pi/2} 2 dth/((1 + R) + (R - 1) sin th) = 2 pi/sqrt(4R) = pi/sqrt(R).
// Random couplings: v_k ~ N(0, V^2), E|v| = sqrt(2/pi) V = sqrt(Gamma_down D)/pi, so
// <P> = sqrt(Gamma_down/(R D)) = 10^((x - y)/2). Fixed couplings: the fixed vector of
// norm sqrt(2/pi) V sqrt(m) (m = nn - 1) in a uniformly random direction of the ND
// eigenbasis, E|v_k| = sqrt(2/pi) V sqrt(m) E|u_1| with
// E|u_1| = Gamma(m/2)/(sqrt(pi) Gamma((m+1)/2)) -> sqrt(2/(pi m)): the random-coupling
// value times sqrt(m) Gamma(m/2)/(sqrt(pi) Gamma((m+1)/2)) -> sqrt(2/pi).
// Relative error O(sqrt(Gamma_down/D)) from two levels near the SD state at once.
double sqrt_law(double x, double y, int fixed_coupling, int nn);

// The order nn at which the finite-size bias of log10 <P> at outer point x and inner
// point y (the highest inner point of a mesh: the bias grows with R) falls below
// `target` (dex). Measured against this sampler at large nn (ensemble_limits.cpp), the
// bias is about C f g(kappa), f = 10^x/(2 nn) the fraction of the SD strength beyond the
// ND band, kappa = (2/pi) 10^(y - x), g = kappa/sqrt(1 + kappa), and
// C <= A = 2 (1 + 2 10^-x/(1 + kappa)) while f <= 0.2 (the excess of order
// D/Gamma_down, at small kappa):
//   nn = max(2.5 10^x, A R/(pi target sqrt(1 + kappa))),  R = 10^y,
// at least 2 (rounded up). Conservative over the measured points; at small targets it
// asks up to about twice the nn needed (C falls towards 1 at small f).
double nn_for_bias(double x, double target, double y);

}  // namespace goe::ensemble
