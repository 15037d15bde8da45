// Tunnelling width through the barrier between the SD and ND minima.
#pragma once

namespace decayout {

// pi as the table programs hold it: the eight-digit decimal, not the full constant.
inline constexpr double pi = 3.1415927;

struct Tunnelling {
  double c_mass;  // mass factor in the tunnelling exponent (1.0; 2.0 for configuration d)
  bool verbose;   // print every width; a non-positive level density ends the program
};

// Gamma_T = ((1 / lev) * (0.5 / pi)) / (exp(sqrt(c_mass) * (act + act)) + 1) in MeV:
// the width 1 / (2 pi rho_SD) times the barrier transmission 1 / (1 + exp(2 sqrt(c_mass) S)),
// with lev the SD level density (1/MeV) and act the dimensionless action S.
// When lev > 0 does not hold (NaN included) the width is 0 and
// "level density is null. calculation not possible\n" is printed; the verbose form prints
// "lev=%f  act=%f \n" before it and returns false, so that the caller ends the program.
bool calc_gamma(const Tunnelling& t, double lev, double act, double* gamma_t);

}  // namespace decayout
