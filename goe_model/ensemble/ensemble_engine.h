// The ensemble engine of goe_pout (goe_pout --engine ensemble): the model's ensemble under
// Gaussian draws (rule G) with both coupling modes and both scales, sampled without the
// matrix in double precision (ensemble.h), from a counter-based stream per (seed, outer
// point, realisation). Not the model's bytes: the same ensemble, tested as such. What it
// does differently from the exact engines:
//  - no limit of 1000 on nn (O(nn) memory per thread, O(nn^2) time per realisation), and
//    an unbiased mode that raises nn per outer point until the finite-size bias is below a
//    target (EnsembleOptions::bias_target, max_nn), or, where Gamma_down >> D, takes the
//    large-spreading-width limit, whose own error is then below the target;
//  - its weights sum to 1 and its P are computed without cancellation, so <P> <= 1 and
//    fort.14 is the variance in two passes (no NaN near <P> = 1);
//  - the same tables for any thread count and any seed's realisations are independent of
//    the order in which they are computed.
// It refuses rule E (gauss_draw = 0) and skip_diag != 0, which it does not sample.
#pragma once
#include <string>
#include <vector>

#include "engine.h"
#include "ensemble.h"

namespace goe {

// Who computes P_k(y_j) of the realisations of an outer point. A distributed run hands
// one to its engine: it computes a share here and takes the others' shares in, every
// realisation before it returns; which process computed a realisation changes no bit.
class PointRunner {
 public:
  virtual ~PointRunner() = default;
  // p[k ny + j] for k = 0..nstep-1 of outer point ix of `setup` with coupling v; r[j] =
  // 10^y_j. False when a realisation's solver failed.
  virtual bool compute_point(const ensemble::EnsembleSetup& setup, int ix, double v, int nstep,
                             const double* r, int ny, double* p) = 0;
};

// The seed of the ensemble engine's streams when the command line names none.
inline constexpr std::uint64_t kDefaultEnsembleSeed = 20261214;

// The ensemble engine's own options (goe_pout --seed, --bias-target, --max-nn,
// --sampled-only; their list is in the engine's kind).
struct EnsembleOptions : EngineOptionsRecord {
  std::uint64_t seed = kDefaultEnsembleSeed;  // of the streams
  // The unbiased mode: the finite-size bias of log10 <P> to stay below (dex; 0: off),
  // and the largest nn it may take (0: the deck's).
  double bias_target = 0;
  int max_nn = 0;
  bool sampled_only = false;  // never the large-spreading-width limit in place of a cell
};

class EnsembleEngine : public Engine {
 public:
  // `runner` (not owned; null: this process computes every realisation).
  EnsembleEngine(const EngineSettings& settings, const EnsembleOptions& options,
                 PointRunner* runner = nullptr);

  std::string refusal() const override;
  // The point's order order_at(x); the cells the large-spreading-width limit takes
  // (its values stand for the large-nn limit there; its sampled cells meet the bias
  // target); whether any cell stays short of the bias target.
  PointWeights weights(int ix, const ScanPoint& point, float* ws, WeightDump* dump) override;
  void inner_scan(const float* ws, const InnerMoments& out) override;

  // The order outer point x is sampled at: the settings' nn, raised in the unbiased mode
  // to the estimate of the order whose bias is below the target at every inner point
  // the large-spreading-width limit cannot take, at most max_nn.
  int order_at(float x) const;

  // Where the value of each inner point j at outer point x comes from in the unbiased
  // mode: the realisations of order order_at(x) where their bias is estimated below the
  // target; else the large-spreading-width limit where its own error is below it (the
  // order that target needs is out of reach there, the limit is not); else the
  // realisations, short of the target. Outside the unbiased mode always sampled.
  enum class CellSource { sampled, limit, short_of_target };
  std::vector<CellSource> cell_sources(float x) const;

 private:
  // The estimate of the order outer point x needs (0 outside the unbiased mode or where
  // the limit can take every cell), and the largest order a point may take (max_nn, at
  // least the settings' nn).
  double wanted_order(float x) const;
  int largest_order() const;
  // The memory a point of order nn holds at once: the threads' work spaces and the P of
  // its realisations, in bytes.
  double work_space_bytes(int nn) const;
  // weights(), whose allocation failures it reports as OutOfMemory.
  PointWeights sample_point(int ix, const ScanPoint& point, float* ws, WeightDump* dump);
  // Whether the large-spreading-width limit may take the cells of outer point x: its
  // error below the bias target, and the run not sampled only.
  bool limit_allowed(float x) const;
  // The stderr lines of an outer point in the unbiased mode: its nn, the inner points
  // that take the limit, and whether any stays short of the target.
  void report_sources(float x, int nn, const std::vector<CellSource>& sources) const;

  EngineSettings settings_;
  EnsembleOptions options_;
  PointRunner* runner_;
  std::vector<double> ys_;           // y_j of the inner mesh
  std::vector<double> ratios_;       // R_j = 10^y_j
  std::vector<double> p_;            // P_k(y_j) of the current point, p_[k ny + j]
  float x_ = 0;                      // the current point's x
  std::vector<CellSource> sources_;  // and where its cells come from
};

const EngineKind& ensemble_engine_kind();

// The ensemble engine over MPI ranks (ensemble_ranks.cpp): every outer point's
// realisations split evenly among the ranks; the same bits on any number of ranks.
const RankSharing& ensemble_rank_sharing();

}  // namespace goe
