// The driver of goe_pout: start-up checks, the outer scan over x = log10(Gdown/D) with
// nstep diagonalised realisations per point, the inner scan over y = log10(g2g1), and
// the GOE table "fort.13", the GOE variance table "fort.14" and the weight dump "fort.12".
#pragma once
#include <cstdio>
#include <exception>
#include <string>

#include "deck.h"
#include "hamiltonian.h"
#include "weight_dump.h"

namespace goe {

// The shared block of the model (about 8 MB, fixed at build time).
extern float hmat[NMAX * NMAX];     // Hamiltonian, then eigenvectors in columns
extern float offdiag[NMAX];         // sub-diagonal work array of the solver
extern float diag[NMAX];            // diagonal, then eigenvalues
extern float wsd[NMAX];             // wsd(i) = hmat(1,i)^2: SD weight of eigenstate i
extern float wstore[NTRY * NMAX];   // wstore(k,i) = wsd(i) of realisation k; at(k, i)
extern float pmean[NMESH];          // mean decay-out probability per inner point
extern float pvar[NMESH];           // its variance

// (a) The weights of one outer point: for k = 1..nstep draws hmat = setmat(nn, v, 1),
// diagonalises it unless skip_diag != 0, sets wsd (kept from the last diagonalised
// realisation under skip_diag), copies it to wstore(k, .) and writes it to `dump`.
// False when the dump cannot be created.
using WeightsFn = bool (*)(int nn, int nstep, float v, int skip_diag, WeightDump* dump);

// (b) The inner scan: for j = 1..ny, y = y_low + (j-1) y_step accumulated in float and
// R = 10^y, the decay-out probability of realisation k,
//   P_k = sum_i w_i (q_i/(q_i + w_i R)),  w_i = wstore(k,i), q_i = 1 - w_i,
// averaged over k: pmean(j) = <P>, pvar(j) = <P^2> - <P>^2.
using InnerScanFn = void (*)(int nn, int nstep, int ny, float y_low, float y_step,
                             const float* wstore, float* pmean, float* pvar);

// (c) Optional: told the outer scan before it starts (first x, step, n_x), so that an
// engine can work ahead; null for engines that take one point at a time.
using PlanFn = void (*)(float x_low, float x_step, int n_x);

struct Engine {
  WeightsFn weights;
  InnerScanFn inner_scan;
  PlanFn plan = nullptr;
};

// The straightforward engine: setmat, tred2, tqli and the scan as written above, in
// the stated order of every loop and sum. It is the reference for any faster engine.
bool weights_reference(int nn, int nstep, float v, int skip_diag, WeightDump* dump);
void inner_scan_reference(int nn, int nstep, int ny, float y_low, float y_step,
                          const float* wstore, float* pmean, float* pvar);
constexpr Engine kReferenceEngine = {weights_reference, inner_scan_reference};

// Runs the program on a parsed deck in the working directory: the echo line and the
// limit messages on standard output, the tables as they grow. Every limit and mesh of
// the deck is checked (check_meshes in mesh.h) and the directory locked against a
// second goe_pout before any file is created. Returns the exit status: 0 on success;
// 1 after a limit message, a rejected mesh ("goe_pout: <reason>" on standard error),
// another goe_pout running in the directory, or a file that cannot be created or
// written (a message naming it and the reason).
int run_goe_pout(const Deck& deck, const Engine& engine);

// The whole program: reads the deck from `in` (message on standard error and status
// 1 when it is unusable), then run_goe_pout. An exception (an allocation that fails)
// ends it with "goe_pout: <what>" on standard error and status 1.
int goe_pout_main(FILE* in, const Engine& engine);

// Prints "<lead>out of memory (std::bad_alloc)" for an allocation failure, "<lead><what>"
// otherwise, on standard error. Allocates nothing: memory may be short.
void print_failure(const char* lead, const std::exception& e);

}  // namespace goe
