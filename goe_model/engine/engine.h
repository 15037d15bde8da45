// The engine contract of goe_pout: what the driver asks of whichever engine computes the
// realisations, the kinds of engine a program can choose from, and their list.
//
// An engine is made once per run from the run's settings (the deck's sizes, switches
// and inner mesh, the operator pause) and its own options record; the driver then
// tells it every outer point of the scan with its coupling (plan), asks for the weights
// of each point in turn (with the order it was sampled at) and for the inner scan of
// those weights. The driver owns the storage: it hands
// the engine the weight store and the arrays of the moments. An engine reads no global
// of the driver and keeps no copy of what the driver owns; the exact engines work in the
// model's shared block and generator state (shared_block.h, hamiltonian.h), as the model
// prescribes.
//
// Adding an engine NAME: its own folder goe_model/NAME with a library goe_NAME (linked to
// this layer and below) that defines `const EngineKind& NAME_engine_kind()`, and its
// name in the list GOE_ENGINES of goe_model/CMakeLists.txt. The build writes the list
// (engine_kinds) from it; the tests that loop over engine_kinds() take the engine up.
// Its kind says all a program needs of it: its options (goe_pout's --help, the parsing
// of its options, --list-engines), its limits, and how it shares its work over MPI
// ranks; no program, driver or MPI code names an engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck.h"
#include "hamiltonian.h"
#include "mesh.h"
#include "ql_pause.h"
#include "weight_dump.h"

namespace goe {

// What an engine is told once, at construction: the deck's part and the operator's.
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
  // Where the engine's added lines for standard error go, each with its line end: a
  // warning (a target not met, say) or a note. Unset: written on standard error.
  std::function<void(const std::string& line, bool warning)> report;
};

// Writes `line` (with its line end) through settings.report, or on standard error.
void report_line(const EngineSettings& settings, const std::string& line, bool warning);

// The record of an engine's own options (the seed of its streams, say), made by its kind
// with every option at its default and set by the options the command line gives. Each
// engine that takes options derives its record from this one.
class EngineOptionsRecord {
 public:
  virtual ~EngineOptionsRecord() = default;
};

// A number of an option's description: its default or a bound; none (null) when there
// is none.
struct OptionNumber {
  enum class Kind { none, integer, real } kind = Kind::none;
  uint64_t integer = 0;
  double real = 0;
  static OptionNumber whole(uint64_t n) { return {Kind::integer, n, 0}; }
  static OptionNumber decimal(double x) { return {Kind::real, 0, x}; }
};

// The value the command line gave an option: a whole number, a finite real, or the flag.
struct OptionValue {
  uint64_t integer = 0;
  double real = 0;
};

// One option an engine takes on goe_pout's command line: what --help and --list-engines
// say of it, how its value is read, and how it sets the engine's record.
struct EngineOption {
  enum class Type { integer, real, flag };
  const char* flag;        // with its dashes: "--seed"
  const char* value_name;  // as the usage line shows it ("N"); nullptr for a flag
  Type type;
  std::string help;  // the lines of --help, each ending in a newline
  // The value the engine takes without the option (none: off, or the deck's value;
  // the help says which); a flag's default is off.
  OptionNumber default_value;
  OptionNumber min, max;  // the range of a value; none: unbounded on that side
  bool min_exclusive = false;
  // What a value out of range is not, for the usage error "--flag 'VALUE' is not
  // <range_text>": "a whole number from 1 to 2^31 - 1".
  const char* range_text = "";
  std::vector<std::string>
  requires;  // keys of the options it goes with
  // Sets the option in the engine's record (made by EngineKind::default_options).
  void (*set)(EngineOptionsRecord& record, const OptionValue& value);

  // The flag without its dashes, '-' as '_': the study tool's configuration key.
  std::string key() const;
};

// The settings of a run of `deck`.
EngineSettings engine_settings(const Deck& deck, const OperatorPause& pause = {});

// An allocation that failed, with what it was to hold ("the work space of nn = ...");
// goe_pout reports it as "goe_pout: out of memory: <what>".
class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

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

// What the weights of an outer point came to: how they ended, the order nn the point was
// sampled at, the inner points whose cells take the large-spreading-width limit, and
// whether a target the engine was given for the point was not met.
struct PointWeights {
  WeightsStatus status = WeightsStatus::done;
  int order = 0;
  int limit_cells = 0;
  bool short_of_target = false;
};

// The order the orders file (goe_pout --orders) gives a point whose cells take the
// large-spreading-width limit, in place of the order sampled: the largest int, so that the
// evaluators' finite-size limit x_limit, which grows with log10 nn, passes every mesh (about 9.6 -
// log10(1 + 10^y) - log10(nstep)/2).
inline constexpr int kLimitOrder = 2147483647;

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
  // floats), one record per realisation to `dump`, in order; and what the point came to.
  virtual PointWeights weights(int ix, const ScanPoint& point, float* ws, WeightDump* dump) = 0;

  // The inner scan of the weights in ws (as the last call of weights left them) into `out`.
  virtual void inner_scan(const float* ws, const InnerMoments& out) = 0;

  // Why the engine cannot run this run's settings ("" when it can): a switch it does not
  // sample, say. The driver refuses the run with it before any file is created.
  virtual std::string refusal() const { return ""; }
};

// The messages between the ranks of a run, as the MPI layer carries them: an engine that
// shares its work over ranks speaks through this and never calls MPI itself. Every rank
// of the run takes part in a broadcast and a gather; the ranks run one build on one kind
// of machine, so records travel as bytes.
class RankLink {
 public:
  virtual ~RankLink() = default;
  virtual int rank() const = 0;
  virtual int ranks() const = 0;
  // `bytes` bytes at `data` from rank 0 to every rank. A rank other than 0 waits for
  // them without spinning (rank 0 may spend long in the inner scan, or wait for the
  // operator).
  virtual void broadcast(void* data, std::size_t bytes) = 0;
  // `value` of every rank, in rank order, on rank 0 (empty on the others).
  virtual std::vector<int> gather(int value) = 0;
  virtual void send(int to, int tag, const void* data, std::size_t bytes) = 0;
  virtual void receive(int from, int tag, void* data, std::size_t bytes) = 0;
  // The sender and tag of the next message waiting for this rank; false when none is
  // (wait: blocks until one is).
  virtual bool probe(int* from, int* tag, bool wait) = 0;
};

// How an engine shares the outer points of a run over the ranks of an MPI job (the MPI
// layer calls through it; the engine's tables are the same on any number of ranks).
struct RankSharing {
  // Rank 0: the engine of the run, its work shared out over the link's ranks.
  std::unique_ptr<Engine> (*lead)(const EngineSettings& settings,
                                  const EngineOptionsRecord* options, RankLink& link);
  // Rank 0 once the run has ended: tells the others to stop with `status`.
  void (*stop)(RankLink& link, int status);
  // Ranks 1..: compute the shares rank 0 hands out until it says stop; that status.
  int (*serve)(const EngineSettings& settings, const EngineOptionsRecord* options, RankLink& link);
};

// An engine as a program chooses it by name: what it is, what it takes and can do.
struct EngineKind {
  const char* name;
  const char* summary;  // for --help: what it does and how its tables compare
  // The engine of a run; `options` is the record default_options made, set by the
  // command line (nullptr: every option at its default).
  std::unique_ptr<Engine> (*make)(const EngineSettings& settings,
                                  const EngineOptionsRecord* options);
  bool exact;  // writes the model's bytes: held bit for bit against the reference
  // The largest order nn and realisation count nstep it takes.
  int max_order = NMAX;
  int max_realisations = NTRY;
  // Its options on goe_pout's command line, in the order of --help, and the record they
  // set (nullptr for an engine without options).
  std::vector<EngineOption> options = {};
  std::unique_ptr<EngineOptionsRecord> (*default_options)() = nullptr;
  // How it shares outer points over MPI ranks; nullptr: it runs on one rank.
  const RankSharing* sharing = nullptr;

  // Whether it draws from seeded streams of its own (it takes --seed) rather than from
  // the model's single generator stream (dseed), whose period the driver checks.
  bool takes_seed() const;
  // Its option with `flag`; nullptr when it has none.
  const EngineOption* option(std::string_view flag) const;
};

// Every engine goe_pout offers, the default first (written by the build from
// GOE_ENGINES: driver/engine_list.cpp.in).
const std::vector<EngineKind>& engine_kinds();
// The kind named `name`; nullptr when there is none.
const EngineKind* find_engine_kind(std::string_view name);

}  // namespace goe
