// The shared block of the model (about 8 MB, fixed at build time): the arrays of one run,
// in the model's order. The engines that reproduce the model's bytes work in it (the
// reference engine draws and diagonalises in hmat; both exact engines leave the last
// realisation's SD weights in wsd); the driver hands wstore, pmean and pvar to whichever
// engine runs, as the storage of the weights and of the inner scan's moments. Nothing
// else of a run lives at file scope, apart from the two records of hamiltonian.h that the
// model prescribes beside the block: the draw switches `contr` and the generator state
// `dseed`.
#pragma once
#include "hamiltonian.h"

namespace goe {

extern float hmat[NMAX * NMAX];    // Hamiltonian, then eigenvectors in columns
extern float offdiag[NMAX];        // sub-diagonal work array of the solver
extern float diag[NMAX];           // diagonal, then eigenvalues
extern float wsd[NMAX];            // wsd(i) = hmat(1,i)^2: SD weight of eigenstate i
extern float wstore[NTRY * NMAX];  // wstore(k,i) = wsd(i) of realisation k; at(k, i)
extern float pmean[NMESH];         // mean decay-out probability per inner point
extern float pvar[NMESH];          // its variance

}  // namespace goe
