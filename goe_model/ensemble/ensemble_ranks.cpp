// The ensemble engine over the ranks of an MPI job, through the MPI layer's RankLink
// (engine.h): for every outer point rank 0 tells the others the point (its order,
// coupling and index, and the inner mesh's ratios); rank r computes the realisations
// lo(r)..lo(r+1)-1 (an even split in realisation order) in its threads and sends
// P_k(y_j) back; rank 0 computes its own share and takes the others' in. Every
// realisation draws from its own stream, so the bits do not depend on who computed it.
#include <cstdint>
#include <memory>
#include <vector>

#include "ensemble_engine.h"

namespace goe {

namespace {

// Rank 0's word to the others, once per outer point: compute its share, or stop with
// this exit status.
struct EnsembleCommand {
  int stop = 0, status = 0;
  int ix = 0, nn = 0, nstep = 0, ny = 0;
  int fixed_coupling = 0, alt_scale = 0;
  uint64_t seed = 0;
  double v = 0;
};
enum EnsembleTag { kTagEnsembleOk = 11, kTagEnsembleP = 12 };

// First realisation of rank r's share of n among `ranks`.
int share_start(int n, int r, int ranks) { return (int)((long long)n * r / ranks); }

class EnsembleShare : public PointRunner {
 public:
  explicit EnsembleShare(RankLink& link) : link_(link) {}
  bool compute_point(const ensemble::EnsembleSetup& setup, int ix, double v, int nstep,
                     const double* r, int ny, double* p) override {
    const int ranks = link_.ranks();
    EnsembleCommand c;
    c.ix = ix;
    c.nn = setup.nn;
    c.nstep = nstep;
    c.ny = ny;
    c.fixed_coupling = setup.fixed_coupling;
    c.alt_scale = setup.alt_scale;
    c.seed = setup.seed;
    c.v = v;
    link_.broadcast(&c, sizeof c);
    link_.broadcast(const_cast<double*>(r), sizeof(double) * ny);
    bool ok = ensemble::decay_probabilities_block(setup, ix, v, 0, share_start(nstep, 1, ranks), r,
                                                  ny, p);
    for (int k = 1; k < ranks; ++k) {
      const int lo = share_start(nstep, k, ranks), hi = share_start(nstep, k + 1, ranks);
      int their_ok = 0;
      link_.receive(k, kTagEnsembleOk, &their_ok, sizeof their_ok);
      link_.receive(k, kTagEnsembleP, p + (size_t)lo * ny, sizeof(double) * (hi - lo) * ny);
      ok = ok && their_ok != 0;
    }
    return ok;
  }

 private:
  RankLink& link_;
};

// Rank 0's engine: the engine with its point runner, which it owns.
class SharedEnsembleEngine : public EnsembleEngine {
 public:
  SharedEnsembleEngine(const EngineSettings& settings, const EnsembleOptions& options,
                       RankLink& link)
      : EnsembleEngine(settings, options, &share_), share_(link) {}

 private:
  EnsembleShare share_;  // used only once the run asks for a point, after construction
};

std::unique_ptr<Engine> lead(const EngineSettings& settings, const EngineOptionsRecord* options,
                             RankLink& link) {
  static const EnsembleOptions defaults;
  return std::make_unique<SharedEnsembleEngine>(
      settings, options ? static_cast<const EnsembleOptions&>(*options) : defaults, link);
}

void stop(RankLink& link, int status) {
  EnsembleCommand c;
  c.stop = 1;
  c.status = status;
  link.broadcast(&c, sizeof c);
}

// Ranks 1..: the share of every point rank 0 announces, until it says stop; returns the
// status it sends.
int serve(const EngineSettings&, const EngineOptionsRecord*, RankLink& link) {
  const int rank = link.rank(), ranks = link.ranks();
  std::vector<double> r, p;
  for (;;) {
    EnsembleCommand c;
    link.broadcast(&c, sizeof c);
    if (c.stop) return c.status;
    r.resize(c.ny > 0 ? c.ny : 1);
    link.broadcast(r.data(), sizeof(double) * c.ny);
    ensemble::EnsembleSetup setup;
    setup.nn = c.nn;
    setup.fixed_coupling = c.fixed_coupling;
    setup.alt_scale = c.alt_scale;
    setup.seed = c.seed;
    const int lo = share_start(c.nstep, rank, ranks), hi = share_start(c.nstep, rank + 1, ranks);
    p.assign((size_t)(hi - lo) * c.ny + 1, 0.0);
    int ok = ensemble::decay_probabilities_block(setup, c.ix, c.v, lo, hi, r.data(), c.ny, p.data())
                 ? 1
                 : 0;
    link.send(0, kTagEnsembleOk, &ok, sizeof ok);
    link.send(0, kTagEnsembleP, p.data(), sizeof(double) * (hi - lo) * c.ny);
  }
}

}  // namespace

const RankSharing& ensemble_rank_sharing() {
  static const RankSharing sharing = {lead, stop, serve};
  return sharing;
}

}  // namespace goe
