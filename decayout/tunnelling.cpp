/*
 * Computes the SD-to-ND tunnelling width from the SD level density and the action, printing
 * diagnostics as it goes.
 */
#include "tunnelling.h"

#include <cmath>
#include <cstdio>

namespace decayout {

bool calc_gamma(const Tunnelling& t, double lev, double act, double* gamma_t) {
  if (!(lev > 0)) {
    if (t.verbose) std::printf("lev=%f  act=%f \n", lev, act);
    std::printf("level density is null. calculation not possible\n");
    *gamma_t = 0.0;
    return !t.verbose;
  }
  *gamma_t = ((1 / lev) * (0.5 / pi)) / (std::exp(std::sqrt(t.c_mass) * (act + act)) + 1);
  if (t.verbose) std::printf("gammat =%f  lev=%f  act=%f \n", *gamma_t, lev, act);
  return true;
}

}  // namespace decayout
