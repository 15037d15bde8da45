// The driver of goe_pout: start-up checks, the outer scan over x = log10(Gdown/D) with
// nstep diagonalised realisations per point, the inner scan over y = log10(g2g1), and
// the GOE table "fort.13", the GOE variance table "fort.14" and the weight dump "fort.12"
// (and, when asked, the table of the standard error of the mean).
//
// Globals: the model's prescribed shared block (hmat, offdiag, diag, wsd, wstore,
// pmean, pvar, below) and, beside it, the draw switches `contr` and the generator
// state `dseed` (hamiltonian.h). Nothing else of a run lives at file scope: the engines
// are objects (ReferenceEngine, FastRun in fast_pout.h), the operator pause a value
// (OperatorPause in eigen_solver.h), and the core returns statuses; only the programs'
// mains end the process.
#pragma once
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "deck.h"
#include "eigen_solver.h"
#include "hamiltonian.h"
#include "weight_dump.h"

namespace goe {

// The shared block of the model (about 8 MB, fixed at build time): the only mutable
// state of a run at file scope, apart from the two records of hamiltonian.h that the
// model prescribes beside it, the draw switches `contr` (filled from the deck by
// run_goe_pout) and the generator state `dseed` (one stream for the whole run).
// Everything else of a run (the fast engine's work space, held realisations and plan,
// the MPI share-out) belongs to the objects below.
extern float hmat[NMAX * NMAX];    // Hamiltonian, then eigenvectors in columns
extern float offdiag[NMAX];        // sub-diagonal work array of the solver
extern float diag[NMAX];           // diagonal, then eigenvalues
extern float wsd[NMAX];            // wsd(i) = hmat(1,i)^2: SD weight of eigenstate i
extern float wstore[NTRY * NMAX];  // wstore(k,i) = wsd(i) of realisation k; at(k, i)
extern float pmean[NMESH];         // mean decay-out probability per inner point
extern float pvar[NMESH];          // its variance

// The draw switches of read 4 of the deck.
Contr switches_of(const Deck& deck);

// How the weights of an outer point ended: all of them recorded; the weight dump could
// not be written (message printed); or the operator declined a pause of the QL
// iteration. Either failure ends the run with status 1, the tables as far as written.
enum class WeightsStatus { done, dump_failed, declined };

// What the driver needs of an engine; one engine object serves one run.
class Engine {
 public:
  virtual ~Engine() = default;

  // Told the outer scan before it starts (first x, step, n_x), so that an engine can
  // work ahead; the driver accumulates x = x + step in float.
  virtual void plan(float x_low, float x_step, int n_x) { (void)x_low, (void)x_step, (void)n_x; }

  // The weights of one outer point: for k = 1..nstep draws hmat = setmat(nn, v, 1),
  // diagonalises it unless skip_diag != 0, sets wsd (kept from the last diagonalised
  // realisation under skip_diag), copies it to wstore(k, .) and writes it to `dump`.
  // dseed ends where the sequential program leaves it.
  virtual WeightsStatus weights(int nn, int nstep, float v, int skip_diag, WeightDump* dump) = 0;

  // The inner scan (inner_scan.h): for j = 1..ny, y = y_low + (j-1) y_step accumulated
  // in float, mean(j) and var(j) of P over the realisations k = 1..nstep of ws (wstore
  // into pmean and pvar); unless `sem` is null also sem(j), the standard error of the
  // mean of those P in double (standard_error), which changes no bit of mean and var.
  virtual void inner_scan(int nn, int nstep, int ny, float y_low, float y_step, const float* ws,
                          float* mean, float* var, double* sem = nullptr) = 0;
};

// The straightforward engine: setmat, tred2, tqli and the scan as written above, in
// the stated order of every loop and sum. It is the reference for any faster engine.
WeightsStatus weights_reference(int nn, int nstep, float v, int skip_diag, WeightDump* dump,
                                const OperatorPause& pause = {});
void inner_scan_reference(int nn, int nstep, int ny, float y_low, float y_step, const float* ws,
                          float* mean, float* var, double* sem = nullptr);

class ReferenceEngine : public Engine {
 public:
  explicit ReferenceEngine(OperatorPause pause = {}) : pause_(std::move(pause)) {}
  WeightsStatus weights(int nn, int nstep, float v, int skip_diag, WeightDump* dump) override {
    return weights_reference(nn, nstep, v, skip_diag, dump, pause_);
  }
  void inner_scan(int nn, int nstep, int ny, float y_low, float y_step, const float* ws,
                  float* mean, float* var, double* sem = nullptr) override {
    inner_scan_reference(nn, nstep, ny, y_low, y_step, ws, mean, var, sem);
  }

 private:
  OperatorPause pause_;
};

// An engine as a program chooses it: made for a parsed deck, with the operator pause
// its solver uses.
struct EngineKind {
  const char* name;
  std::unique_ptr<Engine> (*make)(const Deck& deck, const OperatorPause& pause);
};
std::unique_ptr<Engine> make_reference_engine(const Deck& deck, const OperatorPause& pause);
constexpr EngineKind kReferenceEngine = {"reference", make_reference_engine};

// The outputs a run adds to its tables when the command line asks for them.
struct AddedOutputs {
  // The standard error of the mean decay-out probability per (x, y), in the layout of
  // fort.13 (standard_error_field); "" for none. Written beside its name and renamed
  // onto it only when the whole run has succeeded.
  std::string standard_error;
};

// Runs the program on a parsed deck in the working directory: the echo line and the
// limit messages on standard output, the tables as they grow. Every limit and mesh of
// the deck is checked (check_meshes in mesh.h) and the directory locked against a
// second goe_pout before any file is created. Returns the exit status: 0 on success;
// 1 after a limit message, a rejected mesh ("goe_pout: <reason>" on standard error),
// another goe_pout running in the directory, a file that cannot be created or
// written (a message naming it and the reason), or an operator pause declined (the
// tables as far as written, every finished row on the disk). An added output is
// created before the tables (a name that cannot be written leaves the tables of an
// earlier run as they were) and committed after them.
int run_goe_pout(const Deck& deck, Engine& engine, const AddedOutputs& added = {});

// The whole program: reads the deck from `in` (message on standard error and status
// 1 when it is unusable), makes the engine for it, then run_goe_pout. An exception (an
// allocation that fails) ends it with "goe_pout: <what>" on standard error and status 1.
int goe_pout_main(FILE* in, const EngineKind& kind, const OperatorPause& pause = {},
                  const AddedOutputs& added = {});

// Prints "<lead>out of memory (std::bad_alloc)" for an allocation failure, "<lead><what>"
// otherwise, on standard error. Allocates nothing: memory may be short.
void print_failure(const char* lead, const std::exception& e);

}  // namespace goe
