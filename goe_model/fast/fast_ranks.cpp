// The fast engine over the ranks of an MPI job, through the MPI layer's RankLink
// (engine.h): rank 0 runs the program and hands every group of realisations out in
// chunks as the ranks come free; each rank draws its realisations from the generator
// state jumped ahead to them and computes them in its own threads. Rank 0 takes the SD
// rows in, in realisation order, and goes on as one process does: records, pauses,
// inner scan, tables. Which rank computed a realisation changes no bit of it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fast_pout.h"

namespace goe {

namespace {

// Rank 0's word to the others, once per group of realisations: compute it, or stop with
// this exit status.
struct Command {
  int stop = 0, status = 0;
  int nn = 0, nstep = 0, total = 0;
  uint32_t start = 0;
  uint64_t draws = 0;
};

int outer_points(const RealisationGroup& g) { return (g.total + g.nstep - 1) / g.nstep; }

// The realisations of a group are handed out in chunks as the ranks come free (a rank on
// a slower or busier core takes fewer), in increasing order. A rank draws and reduces
// each chunk it gets (the costly part, about 5/3 n^3 operations per realisation), then,
// when no chunk is left, iterates all of its realisations at once (the QL iteration
// runs many realisations in the vector lanes) and sends their SD rows and holds.
// Ranks other than 0 start with two chunks and ask for the next one whenever they start
// reducing one, so that a chunk is always waiting for them; rank 0 answers between its
// own chunks. Once every chunk is given, rank 0 tells each rank "none" (after the
// chunks already sent to it) and drops the requests still on their way.
enum Tag { kTagChunk = 1, kTagAsk = 2, kTagRows = 3, kTagHolds = 4 };
struct Chunk {
  int lo = 0, hi = 0;  // realisations lo..hi-1; none when hi <= lo
};

// Realisations per chunk for a rank with `threads` threads among `ranks`: about 20 ms
// of work per thread (the reduction of order n costs about 3.7e-11 n^3 s on one core),
// and at least eight chunks per rank where the group allows, so that the ranks finish
// together.
int chunk_size(const RealisationGroup& g, int threads, int ranks) {
  const double n = (double)g.nn;
  const double by_cost = std::ceil(threads * 5.4e8 / (n * n * n));
  const int per_rank = (g.total + ranks - 1) / ranks;
  const int by_share = std::max(threads, (per_rank + 7) / 8);
  return std::max(1, (int)std::min(by_cost, (double)by_share));
}

// Rank 0's group runner: hands out chunks, reduces its own, iterates them, then takes
// in the SD rows and holds of the others in realisation order.
class ShareOut : public GroupRunner {
 public:
  ShareOut(RankLink& link, std::vector<int> threads_of)
      : link_(link), ranks_((int)threads_of.size()), threads_of_(std::move(threads_of)) {}

  void compute_group(FastRun& run, const RealisationGroup& g) override {
    start_group(g);
    for (int b = 1; b < ranks_; ++b) {
      give(b);
      give(b);
    }
    reduce_own_chunks(run);
    end_giving();
    run.iterate_realisations(g.nn, mine_.data(), (int)mine_.size());
    while (results_ < ranks_ - 1) take_in(run, true);
    for (const Held& h : held_) run.adopt_realisation(g, h.r, h.row.data(), h.hold);
  }

 private:
  // A realisation another rank left held for the operator: taken in once rank 0's own
  // realisations are done.
  struct Held {
    int r, hold;
    std::vector<float> row;
  };

  // Tells the others the group (the command, then the couplings) and clears the
  // bookkeeping of the last one.
  void start_group(const RealisationGroup& g) {
    g_ = &g;
    Command c;
    c.nn = g.nn;
    c.nstep = g.nstep;
    c.total = g.total;
    c.start = g.start;
    c.draws = g.draws;
    link_.broadcast(&c, sizeof c);
    link_.broadcast(const_cast<float*>(g.v), sizeof(float) * outer_points(g));
    next_ = 0;
    all_given_ = false;
    given_.assign(ranks_, std::vector<int>());
    held_.clear();
    mine_.clear();
    results_ = 0;
  }

  // The next chunk for rank b (empty once every realisation is given).
  Chunk take(int b) {
    Chunk ch;
    ch.lo = next_;
    ch.hi = std::min(g_->total, next_ + chunk_size(*g_, threads_of_[b], ranks_));
    next_ = ch.hi;
    return ch;
  }
  void send_chunk(int b, Chunk ch) { link_.send(b, kTagChunk, &ch, sizeof ch); }
  // "None" to every other rank, once.
  void end_giving() {
    if (all_given_) return;
    all_given_ = true;
    for (int b = 1; b < ranks_; ++b) send_chunk(b, Chunk());
  }
  // A chunk to rank b, remembered in given_[b]; "none" to all when nothing is left.
  void give(int b) {
    if (all_given_) return;
    const Chunk ch = take(b);
    if (ch.hi <= ch.lo) return end_giving();
    send_chunk(b, ch);
    for (int r = ch.lo; r < ch.hi; ++r) given_[b].push_back(r);
  }

  // Takes in what has arrived: a request for a chunk, or (from a rank done with its
  // realisations) the SD rows and holds of every realisation given to it, in the order
  // given. Returns false when nothing was waiting (wait: blocks until something is).
  bool take_in(FastRun& run, bool wait) {
    int b = 0, tag = 0;
    if (!link_.probe(&b, &tag, wait)) return false;
    if (tag == kTagAsk) {
      int ask = 0;
      link_.receive(b, kTagAsk, &ask, sizeof ask);
      give(b);
      return true;
    }
    take_results(run, b);
    return true;
  }

  // The SD rows and holds of rank b: unheld ones adopted at once, held ones kept.
  void take_results(FastRun& run, int b) {
    const int nn = g_->nn;
    const std::vector<int>& list = given_[b];
    const int count = (int)list.size();
    rows_.resize((size_t)count * nn + 1);
    holds_.resize(count + 1);
    link_.receive(b, kTagRows, rows_.data(), sizeof(float) * count * nn);
    link_.receive(b, kTagHolds, holds_.data(), sizeof(int) * count);
    for (int k = 0; k < count; ++k) {
      const float* row = rows_.data() + (size_t)k * nn;
      if (holds_[k] == 0)
        run.adopt_realisation(*g_, list[k], row, 0);
      else
        held_.push_back({list[k], holds_[k], std::vector<float>(row, row + nn)});
    }
    ++results_;
  }

  // Rank 0's own chunks, answering the others' requests between them; on exit mine_
  // lists the realisations reduced here.
  void reduce_own_chunks(FastRun& run) {
    for (;;) {
      while (take_in(run, false)) {
      }
      const Chunk ch = take(0);
      if (ch.hi <= ch.lo) break;
      run.reduce_realisations(*g_, ch.lo, ch.hi);
      for (int r = ch.lo; r < ch.hi; ++r) mine_.push_back(r);
    }
  }

  RankLink& link_;
  const int ranks_;
  const std::vector<int> threads_of_;  // the threads of every rank
  // The group being shared out.
  const RealisationGroup* g_ = nullptr;
  int next_ = 0;                         // first realisation not yet given
  bool all_given_ = false;               // "none" sent to every rank
  std::vector<std::vector<int>> given_;  // realisations given to each rank, in order
  std::vector<Held> held_;
  std::vector<int> mine_;  // realisations reduced on rank 0
  std::vector<float> rows_;
  std::vector<int> holds_;
  int results_ = 0;  // ranks whose results are in
};

// Rank 0's engine: the run with its group runner, which it owns.
class SharedFastRun : public FastRun {
 public:
  SharedFastRun(const EngineSettings& settings, RankLink& link, std::vector<int> threads_of)
      : FastRun(settings, &share_), share_(link, std::move(threads_of)) {}

 private:
  ShareOut share_;  // used only once the run asks for a group, after construction
};

std::unique_ptr<Engine> lead(const EngineSettings& settings, const EngineOptionsRecord*,
                             RankLink& link) {
  return std::make_unique<SharedFastRun>(settings, link, link.gather(engine_threads()));
}

void stop(RankLink& link, int status) {
  Command c;
  c.stop = 1;
  c.status = status;
  link.broadcast(&c, sizeof c);
}

// Ranks 1..: for every group rank 0 announces, reduce the chunks it hands out, iterate
// them all and send the SD rows and holds back, until rank 0 says stop; returns the
// status it sends. The pause's sweep limit decides where a realisation is held; rank 0
// asks the operator.
int serve(const EngineSettings& settings, const EngineOptionsRecord*, RankLink& link) {
  link.gather(engine_threads());
  FastRun run(settings);
  RealisationGroup g;
  std::vector<int> mine;
  std::vector<float> rows;
  std::vector<int> holds;
  for (;;) {
    Command c;
    link.broadcast(&c, sizeof c);
    if (c.stop) return c.status;
    g.nn = c.nn;
    g.nstep = c.nstep;
    g.total = c.total;
    g.start = c.start;
    g.draws = c.draws;
    link.broadcast(g.v, sizeof(float) * outer_points(g));
    mine.clear();
    for (;;) {
      Chunk ch;
      link.receive(0, kTagChunk, &ch, sizeof ch);
      if (ch.hi <= ch.lo) break;
      int ask = 1;  // the next chunk, while this one is reduced
      link.send(0, kTagAsk, &ask, sizeof ask);
      run.reduce_realisations(g, ch.lo, ch.hi);
      for (int r = ch.lo; r < ch.hi; ++r) mine.push_back(r);
    }
    const int count = (int)mine.size();
    run.iterate_realisations(g.nn, mine.data(), count);
    rows.resize((size_t)count * g.nn + 1);
    holds.resize(count + 1);
    for (int k = 0; k < count; ++k) {
      const float* z = run.sd_row_of(mine[k]);
      std::copy(z, z + g.nn, rows.begin() + (size_t)k * g.nn);
      holds[k] = run.hold_of(mine[k]);
    }
    link.send(0, kTagRows, rows.data(), sizeof(float) * count * g.nn);
    link.send(0, kTagHolds, holds.data(), sizeof(int) * count);
  }
}

}  // namespace

const RankSharing& fast_rank_sharing() {
  static const RankSharing sharing = {lead, stop, serve};
  return sharing;
}

}  // namespace goe
