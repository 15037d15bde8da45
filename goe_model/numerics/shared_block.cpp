/*
 * Definitions of the shared block's arrays, zero-initialised as static storage.
 */
#include "shared_block.h"

namespace goe {

float hmat[NMAX * NMAX];
float offdiag[NMAX];
float diag[NMAX];
float wsd[NMAX];
float wstore[NTRY * NMAX];
float pmean[NMESH];
float pvar[NMESH];

}  // namespace goe
