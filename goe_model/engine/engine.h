// The engine contract of goe_pout: what the driver asks of whichever engine computes the
// realisations, the kinds of engine a program can choose from, and their list.
//
// An engine is made once per run from the run's settings (the deck's sizes, switches
// and inner mesh, the operator pause, a seed); the driver then tells it every outer
// point of the scan with its coupling (plan), asks for the weights of each point in
// turn and for the inner scan of those weights. The driver owns the storage: it hands
// the engine the weight store and the arrays of the moments. An engine reads no global
// of the driver and keeps no copy of what the driver owns; the exact engines work in the
// model's shared block and generator state (shared_block.h, hamiltonian.h), as the model
// prescribes.
//
// Adding an engine NAME: its own folder goe_model/NAME with a library goe_NAME (linked to
// this layer and below) that defines `const EngineKind& NAME_engine_kind()`, and its
// name in the list GOE_ENGINES of goe_model/CMakeLists.txt. The build writes the list
// (engine_kinds) from it; the tests that loop over engine_kinds() take the engine up.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deck.h"
#include "hamiltonian.h"
#include "mesh.h"
#include "ql_pause.h"
#include "weight_dump.h"

namespace goe {

// What an engine is told once, at construction.
struct EngineSettings {
  int nn = 0;         // order of the Hamiltonian: the SD state and nn - 1 ND states
  int nstep = 0;      // realisations per outer point
  Contr switches;     // draw rule, ND scale and coupling mode (read 4 of the deck)
  int skip_diag = 0;  // != 0: no diagonalisation; the last weights go to every record
  // The inner mesh y = log10(Gamma_S/Gamma_N): ny points from y_low, y = y + y_step
  // accumulated in float.
  int ny = 0;
  float y_low = 0, y_step = 0;
  OperatorPause pause;  // asked when an eigenvalue's QL sweeps reach the limit
  uint64_t seed = 0;    // for engines with a generator of their own; the exact ones
                        // draw from the model's single stream (dseed) and ignore it
  // The unbiased mode of an engine that can raise nn per outer point: the finite-size
  // bias of log10 <P> to stay below (dex; 0: off), and the largest nn it may take.
  double bias_target = 0;
  int max_nn = 0;
  bool sampled_only = false;  // never the large-spreading-width limit in place of a cell
};

// What the command line chooses for an engine besides its name.
struct EngineOptions {
  uint64_t seed = 0;
  double bias_target = 0;
  int max_nn = 0;
  bool sampled_only = false;
};

// The settings of a run of `deck` with `options`.
EngineSettings engine_settings(const Deck& deck, const OperatorPause& pause = {},
                               const EngineOptions& options = {});

// The threads an engine runs its realisations in: OMP_NUM_THREADS, default all cores (1
// in a build without OpenMP).
int engine_threads();

// Outer point ix of the scan: x = log10(Gdown/D) (x = x + step accumulated in float), its
// G = 10^x and coupling scale V (outer_point, mesh.h).
struct ScanPoint {
  float x = 0;
  OuterPoint at{};
};

// The outer points of a scan from x_low, n_x of them, as the driver forms them.
std::vector<ScanPoint> scan_points(float x_low, float x_step, int n_x);

// How the weights of an outer point ended: all of them recorded; the weight dump could
// not be written (message printed); or the operator declined a pause of the QL
// iteration. Either failure ends the run with status 1, the tables as far as written.
enum class WeightsStatus { done, dump_failed, declined };

// The storage of the inner scan's results for one outer point, owned by the driver:
// mean[j] and var[j] for j = 0..ny-1, and sem[j] unless sem is null.
struct InnerMoments {
  float* mean;
  float* var;
  double* sem;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // Every outer point of the scan, in order, before the first is asked for: an engine
  // may work ahead (compute the realisations of several points together).
  virtual void plan(const std::vector<ScanPoint>& points) { (void)points; }

  // The weights of outer point `point`, index ix of the plan (-1: not planned; a point
  // that differs from the plan's is computed alone): for k = 1..nstep the SD weights of
  // realisation k into ws[at(k, i)], i = 1..nn (ws: the driver's store of NTRY x NMAX
  // floats), one record per realisation to `dump`, in order.
  virtual WeightsStatus weights(int ix, const ScanPoint& point, float* ws, WeightDump* dump) = 0;

  // The inner scan of the weights in ws (as the last call of weights left them) into `out`.
  virtual void inner_scan(const float* ws, const InnerMoments& out) = 0;

  // Why the engine cannot run this run's settings ("" when it can): a switch it does not
  // sample, say. The driver refuses the run with it before any file is created.
  virtual std::string refusal() const { return ""; }

  // The order nn outer point `point` is sampled at: the deck's, `deck_nn`, but for an
  // engine that raises it per point.
  virtual int order_of(const ScanPoint& point, int deck_nn) const {
    (void)point;
    return deck_nn;
  }

  // Whether the engine draws from the model's single generator stream (dseed), whose
  // period the driver checks the run's draws against.
  virtual bool draws_model_stream() const { return true; }

  // The largest order nn and realisation count nstep the engine takes.
  virtual int max_order() const { return NMAX; }
  virtual int max_realisations() const { return NTRY; }
};

// An engine as a program chooses it by name.
struct EngineKind {
  const char* name;
  const char* summary;  // one line for --help: what it does and how its tables compare
  std::unique_ptr<Engine> (*make)(const EngineSettings& settings);
  bool exact;  // writes the model's bytes: held bit for bit against the reference
};

// Every engine goe_pout offers, the default first (written by the build from
// GOE_ENGINES: driver/engine_list.cpp.in).
const std::vector<EngineKind>& engine_kinds();
// The kind named `name`; nullptr when there is none.
const EngineKind* find_engine_kind(std::string_view name);

}  // namespace goe
