/*
 * Wraps the matrix-free ensemble sampler as an engine. The constructor builds the inner mesh of
 * y_j and R_j = 10^y_j. refusal() turns away decks it cannot sample, and work spaces that would
 * not fit in memory. Each outer point then takes weights() and then inner_scan(), in that order.
 * weights() picks the point's order and each cell's source, fills p_ through the runner or the
 * local block solver, and may dump each realisation's weights. inner_scan() reduces p_ to per-y
 * moments and puts the large-spreading-width limit in its cells. The anonymous namespaces hold
 * memory probing and the option list that ensemble_engine_kind() registers.
 */
#include "ensemble_engine.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "ensemble.h"
#include "ensemble_limits.h"

namespace goe {

namespace {

// What bounds the memory this process may hold: its size in bytes (0: nothing says) and
// its name for a message.
struct MemoryBound {
  // Zero or less means no bound is known yet; tighten() only ever stores a positive size.
  double bytes = 0;
  const char* name = "";
};

// The smaller of `bound` and `bytes` (bytes <= 0: no bound).
void tighten(MemoryBound* bound, double bytes, const char* name) {
  // A nonpositive candidate is ignored, and an unset bound takes any positive one. With a bound of
  // 16 GiB, a candidate of 8 GiB replaces it, name included, while 32 GiB leaves it. On a tie the
  // earlier name stays.
  if (bytes > 0 && (bound->bytes <= 0 || bytes < bound->bytes)) *bound = {bytes, name};
}

// A cgroup's memory limit file: a number of bytes, or "max" (none: 0).
double cgroup_limit(const char* path) {
  // An absent file, as under the other cgroup version or without cgroups, yields 0, which
  // tighten() ignores.
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char text[64] = "";
  const bool read = std::fgets(text, sizeof text, f) != nullptr;
  std::fclose(f);
  if (!read) return 0;
  char* end = nullptr;
  // For "max", strtod converts nothing, so end == text and the result is 0 (no limit). The
  // trailing newline after a number is left unparsed.
  const double bytes = std::strtod(text, &end);
  return end != text && bytes > 0 ? bytes : 0;
}

// The tightest of the machine's memory, the process's address-space and data limits
// (ulimit -v, ulimit -d) and its cgroup's memory limit (v2 memory.max, v1
// memory.limit_in_bytes; v1's "no limit" is a number beyond any machine's memory).
MemoryBound memory_bound() {
  MemoryBound bound;
  // sysconf returns -1 on failure, so either count being nonpositive skips the machine's memory.
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) tighten(&bound, (double)pages * (double)page, "this machine's memory");
  rlimit limit;
  // RLIM_INFINITY means unlimited and is skipped, as for RLIMIT_DATA below.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    tighten(&bound, (double)limit.rlim_cur, "the address-space limit (ulimit -v)");
  if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    tighten(&bound, (double)limit.rlim_cur, "the data-size limit (ulimit -d)");
  // Both cgroup versions' files are tried; the absent one gives 0. Because tighten keeps the
  // smaller size, v1's huge "no limit" number loses to the machine's memory.
  tighten(&bound, cgroup_limit("/sys/fs/cgroup/memory.max"), "the cgroup's memory.max");
  tighten(&bound, cgroup_limit("/sys/fs/cgroup/memory/memory.limit_in_bytes"),
          "the cgroup's memory.limit_in_bytes");
  return bound;
}

// Used only to print byte counts in GiB.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

}  // namespace

EnsembleEngine::EnsembleEngine(const EngineSettings& settings, const EnsembleOptions& options,
                               PointRunner* runner)
    : settings_(settings), options_(options), runner_(runner) {
  // y of inner point j: y_low plus j steps accumulated in float, as the exact engines.
  float y = settings.y_low;
  // With ny <= 0 both ys_ and ratios_ stay empty.
  for (int j = 0; j < settings.ny; ++j) {
    ys_.push_back((double)y);
    ratios_.push_back(std::pow(10.0, (double)y));
    y = y + settings.y_step;
  }
}

// An empty string means the run may go ahead. The checks run in order: draw rule, skip_diag, the
// memory bound, then an allocation probe; the first that fails gives the message.
std::string EnsembleEngine::refusal() const {
  if (settings_.switches.gauss_draw == 0)
    return "the ensemble engine samples Gaussian draws (rule G) only; this deck asks for rule "
           "E (gauss_draw = 0 in read 4): run it with --engine fast";
  if (settings_.skip_diag != 0)
    return "the ensemble engine draws every realisation; this deck asks to skip the "
           "diagonalisation (skip_diag != 0): run it with --engine fast";
  // The largest order of the run, and the memory it would hold at once: every thread's
  // work space and the P of the point's realisations. Refused at more than half of what
  // the process may hold (the rest is the program, its threads' stacks and the
  // system's), and when the system will not give that much address space now.
  const int nn = largest_order();
  // Sized for largest_order(), the highest order any point may be raised to, not the deck's nn.
  const double need = work_space_bytes(nn);
  const MemoryBound bound = memory_bound();
  char text[320];
  // With need = 10 GiB and a bound of 16 GiB: 10 > 8, so refused. A bound of 0 (none found) skips
  // this check.
  if (bound.bytes > 0 && need > 0.5 * bound.bytes) {
    std::snprintf(text, sizeof text,
                  "out of memory: the work space of nn = %d (%.3g GiB on %d threads) is more "
                  "than half of %s (%.3g GiB): lower nn (or --max-nn), or OMP_NUM_THREADS",
                  nn, need / kGiB, engine_threads(), bound.name, bound.bytes / kGiB);
    return text;
  }
  // A need of 9e18 bytes or more is not passed to malloc and counts as a failed allocation.
  if (void* probe = need < 9e18 ? std::malloc((std::size_t)need) : nullptr) {
    std::free(probe);  // only address space: no page of it was touched
  } else {
    std::snprintf(text, sizeof text,
                  "out of memory: the work space of nn = %d (%.3g GiB on %d threads) cannot be "
                  "allocated: lower nn (or --max-nn), or OMP_NUM_THREADS",
                  nn, need / kGiB, engine_threads());
    return text;
  }
  return "";
}

// Returns the unrounded estimate; 0 means the deck's nn stands.
double EnsembleEngine::wanted_order(float x) const {
  // Cells the large-spreading-width limit can take ask no order of their own: they are
  // sampled where the order the others need suffices for them too.
  if (options_.bias_target <= 0 || limit_allowed(x)) return 0;
  double wanted = 0;
  // The point needs the largest order any inner y asks, so the maximum runs over the whole mesh.
  for (double y : ys_)
    wanted = std::max(wanted, ensemble::nn_for_bias((double)x, options_.bias_target, y));
  return wanted;
}

double EnsembleEngine::work_space_bytes(int nn) const {
  // Per-thread work space times the thread count, plus 8 bytes per double of p_ (nstep × ny, with
  // ny <= 0 counted as one column, as in sample_point's p_.assign).
  return (double)ensemble::bytes_per_thread(nn) * engine_threads() +
         8.0 * settings_.nstep * (settings_.ny > 0 ? settings_.ny : 1);
}

int EnsembleEngine::largest_order() const {
  // max_nn = 0 (unset) falls back to the deck's nn.
  return options_.max_nn > settings_.nn ? options_.max_nn : settings_.nn;
}

int EnsembleEngine::order_at(float x) const {
  const double wanted = wanted_order(x);
  const int nn = settings_.nn, cap = largest_order();
  // Trace with nn = 100 and cap = 500: wanted 0 gives 100, wanted 237.4 gives 238, wanted 800
  // gives 500. The cap compares the unrounded value, so 499.5 gives ceil = 500.
  return wanted > cap ? cap : (wanted > nn ? (int)std::ceil(wanted) : nn);
}

bool EnsembleEngine::limit_allowed(float x) const {
  // sampled_only turns the limit off whatever its error. At x = 1 the error is 0.05·10^-1 = 0.005
  // dex, so a target of 0.002 does not allow the limit there.
  return !options_.sampled_only && ensemble::large_width_error((double)x) <= options_.bias_target;
}

std::vector<EnsembleEngine::CellSource> EnsembleEngine::cell_sources(float x) const {
  // Outside the unbiased mode every cell is sampled.
  std::vector<CellSource> sources(ys_.size(), CellSource::sampled);
  if (options_.bias_target <= 0) return sources;
  const double order = (double)order_at(x);
  const CellSource beyond = limit_allowed(x) ? CellSource::limit : CellSource::short_of_target;
  // When the limit is allowed, wanted_order is 0 and the order is the deck's nn, so every cell
  // needing more takes the limit. Otherwise cells needing more than the capped order stay short.
  for (std::size_t j = 0; j < ys_.size(); ++j)
    if (ensemble::nn_for_bias((double)x, options_.bias_target, ys_[j]) > order) sources[j] = beyond;
  return sources;
}

void EnsembleEngine::report_sources(float x, int nn, const std::vector<CellSource>& sources) const {
  char line[512];
  std::snprintf(line, sizeof line, "goe_pout: ensemble: x = %.4g: nn = %d\n", (double)x, nn);
  report_line(settings_, line, false);
  int from_limit = 0, short_of_target = 0;
  double y_limit = 0;
  // Walks from the last y to the first, so y_limit ends at the smallest y among limit cells, the
  // "y from" of the message.
  for (int j = (int)sources.size() - 1; j >= 0; --j) {
    if (sources[j] == CellSource::limit) {
      ++from_limit;
      y_limit = ys_[j];
    }
    if (sources[j] == CellSource::short_of_target) ++short_of_target;
  }
  if (from_limit > 0) {
    std::snprintf(line, sizeof line,
                  "goe_pout: ensemble: x = %.4g: %d of %d inner points (y from %.4g) take the "
                  "large-spreading-width limit, whose error is below the bias target there\n",
                  (double)x, from_limit, (int)ratios_.size(), y_limit);
    report_line(settings_, line, false);
  }
  if (short_of_target > 0) {
    std::snprintf(line, sizeof line,
                  "goe_pout: ensemble: x = %.4g: the bias target %.3g is not reached at the "
                  "largest nn allowed (%d)\n",
                  (double)x, options_.bias_target, largest_order());
    report_line(settings_, line, true);
  }
}

PointWeights EnsembleEngine::weights(int ix, const ScanPoint& point, float* ws, WeightDump* dump) {
  // Turns a bad_alloc while sampling into OutOfMemory naming the order and its work space; other
  // exceptions pass through unchanged.
  try {
    return sample_point(ix, point, ws, dump);
  } catch (const std::bad_alloc&) {
    // The order is recomputed from x, since the setup built inside sample_point is gone here.
    const int nn = order_at(point.x);
    char text[160];
    std::snprintf(text, sizeof text, "the work space of nn = %d (%.3g GiB on %d threads)", nn,
                  work_space_bytes(nn) / kGiB, engine_threads());
    throw OutOfMemory(text);
  }
}

PointWeights EnsembleEngine::sample_point(int ix, const ScanPoint& point, float*,
                                          WeightDump* dump) {
  const int nstep = settings_.nstep, ny = settings_.ny;
  ensemble::EnsembleSetup setup;
  setup.nn = order_at(point.x);
  setup.fixed_coupling = settings_.switches.fixed_coupling;
  setup.alt_scale = settings_.switches.alt_scale;
  setup.seed = options_.seed;
  // x_ and sources_ are kept for inner_scan(), which must follow weights() for the same point.
  x_ = point.x;
  sources_ = cell_sources(point.x);
  if (options_.bias_target > 0) report_sources(point.x, setup.nn, sources_);
  PointWeights result;
  result.order = setup.nn;
  // limit_cells and short_of_target count the same sources that report_sources printed.
  for (CellSource source : sources_) {
    if (source == CellSource::limit) ++result.limit_cells;
    if (source == CellSource::short_of_target) result.short_of_target = true;
  }
  // A negative ix is taken as outer point 0.
  const int point_index = ix >= 0 ? ix : 0;
  const double v = (double)point.at.v;
  // p_ is laid out as p_[k·ny + j] and has at least one column, so the buffer is nonempty when ny
  // is 0.
  p_.assign((size_t)nstep * (ny > 0 ? ny : 1), 0.0);
  // With a runner the realisations may be shared with other processes; without one the local block
  // covers realisations 0..nstep-1.
  const bool solved =
      runner_ ? runner_->compute_point(setup, point_index, v, nstep, ratios_.data(), ny, p_.data())
              : ensemble::decay_probabilities_block(setup, point_index, v, 0, nstep, ratios_.data(),
                                                    ny, p_.data());
  if (!solved) throw std::runtime_error("the ensemble engine's QL iteration did not converge");
  // dump is dereferenced unconditionally, so the caller must pass one.
  if (dump->enabled()) {
    // One record of nn float weights per realisation, as the exact engines write them.
    ensemble::EnsembleSampler sampler(setup);
    std::vector<double> w(setup.nn);
    std::vector<float> record(setup.nn);
    for (int k = 0; k < nstep; ++k) {
      if (!sampler.weights(point_index, k, v, w.data()))
        throw std::runtime_error("the ensemble engine's QL iteration did not converge");
      for (int i = 0; i < setup.nn; ++i) record[i] = (float)w[i];
      // A failed write stops the dump and returns with dump_failed; p_ is already complete.
      if (!dump->write(record.data(), setup.nn)) {
        result.status = WeightsStatus::dump_failed;
        return result;
      }
    }
  }
  return result;
}

void EnsembleEngine::inner_scan(const float*, const InnerMoments& out) {
  const int nstep = settings_.nstep, ny = settings_.ny;
  std::vector<double> mean(ny), var(ny), sem(ny);
  // Moments over the nstep realisations, one per y column.
  ensemble::moments_of_block(p_.data(), nstep, ny, mean.data(), var.data(), sem.data());
  for (int j = 0; j < ny; ++j) {
    if (sources_[j] == CellSource::limit) {
      // The limit in place of the biased mean; the standard error becomes the limit's
      // error estimate (in P: P ln10 times the dex), the variance stays the spread of
      // the realisations drawn.
      mean[j] = ensemble::large_width_limit((double)x_, ys_[j], settings_.switches.fixed_coupling,
                                            settings_.switches.alt_scale);
      // At x = 2 the error is 0.05·10^-2 = 5e-4 dex, so sem = mean·ln10·5e-4 ≈ 1.15e-3·mean.
      sem[j] = mean[j] * std::log(10.0) * ensemble::large_width_error((double)x_);
    }
    out.mean[j] = (float)mean[j];
    out.var[j] = (float)var[j];
    // sem is optional; a null array skips it.
    if (out.sem) out.sem[j] = sem[j];
  }
}

namespace {

// The record of the options, read as the kind's option list sets it.
const EnsembleOptions& options_of(const EngineOptionsRecord* options) {
  // A null record gives default-constructed options; static, so the returned reference stays
  // valid.
  static const EnsembleOptions defaults;
  // The downcast presumes the record was made by this kind's default_options().
  return options ? static_cast<const EnsembleOptions&>(*options) : defaults;
}

EnsembleOptions& record_of(EngineOptionsRecord& record) {
  return static_cast<EnsembleOptions&>(record);
}

std::unique_ptr<Engine> make_ensemble_engine(const EngineSettings& settings,
                                             const EngineOptionsRecord* options) {
  // No runner is passed, so this process computes every realisation.
  return std::make_unique<EnsembleEngine>(settings, options_of(options));
}

std::unique_ptr<EngineOptionsRecord> default_options() {
  return std::make_unique<EnsembleOptions>();
}

std::vector<EngineOption> ensemble_options() {
  using Type = EngineOption::Type;
  const OptionNumber none;
  std::vector<EngineOption> options;
  // The seed's range is the full 64-bit span, ~0ULL being 2^64 - 1.
  options.push_back(
      {"--seed",
       "N",
       Type::integer,
       "    ensemble engine: the seed of its streams, 0 to 2^64 - 1 (default " +
           std::to_string(kDefaultEnsembleSeed) +
           "); the same seed gives the same tables for any thread count\n",
       OptionNumber::whole(kDefaultEnsembleSeed),
       OptionNumber::whole(0),
       OptionNumber::whole(~0ULL),
       false,
       "a whole number from 0 to 2^64 - 1",
       {},
       [](EngineOptionsRecord& r, const OptionValue& v) { record_of(r).seed = v.integer; }});
  options.push_back(
      {"--bias-target",
       "F",
       Type::real,
       "    ensemble engine: the finite-size bias of log10 <P> to stay below, F dex (e.g.\n"
       "    0.002). Where Gamma_down >> D, the large-spreading-width limit is within F of\n"
       "    the large-nn mean (its error is about 0.05 D/Gamma_down dex): a cell there\n"
       "    takes the limit unless the nn drawn already meets F. Elsewhere nn is raised at\n"
       "    each outer point until the bias is estimated below F at every y, at most\n"
       "    --max-nn. The nn of every point, the cells from the limit and any point short\n"
       "    of F on standard error; fort.14 stays the spread of the realisations drawn\n",
       none,
       OptionNumber::decimal(0),
       none,
       true,
       "a positive number",
       {},
       [](EngineOptionsRecord& r, const OptionValue& v) { record_of(r).bias_target = v.real; }});
  // The list naming bias_target ties this option, and --sampled-only below, to --bias-target, as
  // their help texts say.
  options.push_back(
      {"--max-nn",
       "N",
       Type::integer,
       "    the largest nn --bias-target may take (default: the deck's nn)\n",
       none,
       OptionNumber::whole(1),
       OptionNumber::whole(std::numeric_limits<int>::max()),
       false,
       "a whole number from 1 to 2^31 - 1",
       {"bias_target"},
       [](EngineOptionsRecord& r, const OptionValue& v) { record_of(r).max_nn = (int)v.integer; }});
  options.push_back(
      {"--sampled-only",
       nullptr,
       Type::flag,
       "    with --bias-target: every cell from the realisations, never the\n"
       "    large-spreading-width limit (cells whose order passes --max-nn stay short\n"
       "    of the target; to check the limit, or to see the bias)\n",
       none,
       none,
       none,
       false,
       "",
       {"bias_target"},
       [](EngineOptionsRecord& r, const OptionValue&) { record_of(r).sampled_only = true; }});
  return options;
}

}  // namespace

const EngineKind& ensemble_engine_kind() {
  // The kind is built once, on the first call; C++ runs a function-local static's initialiser only
  // once, even across threads.
  static const EngineKind kind = [] {
    EngineKind k{"ensemble",
                 "the same ensemble without the matrix (Gaussian draws only): double "
                 "precision, O(nn^2) per realisation, no limit on nn, seeded counter-based "
                 "streams (--seed); --bias-target F raises nn per outer point until the "
                 "finite-size bias is below F dex (at most --max-nn), or takes the "
                 "large-spreading-width limit where Gamma_down >> D",
                 make_ensemble_engine, false};
    k.max_order = std::numeric_limits<int>::max();  // O(nn) memory per thread
    k.options = ensemble_options();
    k.default_options = default_options;
    // Points the kind at the rank-splitting form of this engine.
    k.sharing = &ensemble_rank_sharing();
    return k;
  }();
  return kind;
}

}  // namespace goe
