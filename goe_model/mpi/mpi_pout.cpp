#include "mpi_pout.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "deck.h"
#include "eigen_solver.h"
#include "ensemble_engine.h"
#include "fast_pout.h"
#include "goe_pout.h"
#include "hamiltonian.h"

namespace goe {

bool started_by_mpi_launcher() {
  for (const char* name :
       {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE", "MV2_COMM_WORLD_SIZE"})
    if (std::getenv(name)) return true;
  return false;
}

namespace {

// Rank 0's word to the others, once per group of realisations: compute it, or stop with
// this exit status. The ranks run one build on one kind of machine, so records travel
// as bytes.
struct Command {
  int stop = 0, status = 0;
  int nn = 0, nstep = 0, total = 0;
  uint32_t start = 0;
  uint64_t draws = 0;
};

int outer_points(const RealisationGroup& g) { return (g.total + g.nstep - 1) / g.nstep; }

// Waits for a non-blocking operation, sleeping between polls (100 us) instead of
// spinning: the rank that waits may share its core with one that computes.
void wait_gently(MPI_Request* request) {
  const timespec pause = {0, 100000};
  for (int done = 0;;) {
    MPI_Test(request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    nanosleep(&pause, nullptr);
  }
}

// The command travels as a non-blocking broadcast on both sides; the others wait for it
// gently (rank 0 may spend long in the inner scan, or wait for the operator).
void send_command(Command c) {
  MPI_Request request;
  MPI_Ibcast(&c, sizeof c, MPI_BYTE, 0, MPI_COMM_WORLD, &request);
  MPI_Wait(&request, MPI_STATUS_IGNORE);
}

// A record broadcast from rank 0, waited for gently.
template <class Record>
Record receive_broadcast() {
  Record c;
  MPI_Request request;
  MPI_Ibcast(&c, sizeof c, MPI_BYTE, 0, MPI_COMM_WORLD, &request);
  wait_gently(&request);
  return c;
}

Command receive_command() { return receive_broadcast<Command>(); }

void stop_others(int status) {
  Command c;
  c.stop = 1;
  c.status = status;
  send_command(c);
}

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

int threads_here() { return engine_threads(); }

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
  explicit ShareOut(std::vector<int> threads_of)
      : ranks_((int)threads_of.size()), threads_of_(std::move(threads_of)) {}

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
    send_command(c);
    MPI_Bcast(const_cast<float*>(g.v), outer_points(g), MPI_FLOAT, 0, MPI_COMM_WORLD);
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
  static void send_chunk(int b, Chunk ch) {
    MPI_Send(&ch, 2, MPI_INT, b, kTagChunk, MPI_COMM_WORLD);
  }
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
    int flag = 0;
    MPI_Status status;
    if (wait) {
      MPI_Probe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
      flag = 1;
    } else {
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    }
    if (!flag) return false;
    const int b = status.MPI_SOURCE;
    if (status.MPI_TAG == kTagAsk) {
      int ask = 0;
      MPI_Recv(&ask, 1, MPI_INT, b, kTagAsk, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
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
    MPI_Recv(rows_.data(), count * nn, MPI_FLOAT, b, kTagRows, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    MPI_Recv(holds_.data(), count, MPI_INT, b, kTagHolds, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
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

// Ranks 1..: for every group rank 0 announces, reduce the chunks it hands out, iterate
// them all and send the SD rows and holds back, until rank 0 says stop; returns the
// status it sends.
int serve(FastRun& run) {
  RealisationGroup g;
  std::vector<int> mine;
  std::vector<float> rows;
  std::vector<int> holds;
  for (;;) {
    const Command c = receive_command();
    if (c.stop) return c.status;
    g.nn = c.nn;
    g.nstep = c.nstep;
    g.total = c.total;
    g.start = c.start;
    g.draws = c.draws;
    MPI_Bcast(g.v, outer_points(g), MPI_FLOAT, 0, MPI_COMM_WORLD);
    mine.clear();
    for (;;) {
      Chunk ch;
      MPI_Recv(&ch, 2, MPI_INT, 0, kTagChunk, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      if (ch.hi <= ch.lo) break;
      int ask = 1;  // the next chunk, while this one is reduced
      MPI_Send(&ask, 1, MPI_INT, 0, kTagAsk, MPI_COMM_WORLD);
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
    MPI_Send(rows.data(), count * g.nn, MPI_FLOAT, 0, kTagRows, MPI_COMM_WORLD);
    MPI_Send(holds.data(), count, MPI_INT, 0, kTagHolds, MPI_COMM_WORLD);
  }
}

// The ensemble engine over the ranks: for every outer point rank 0 tells the others the
// point (its order, coupling and index, and the inner mesh's ratios); rank r computes the
// realisations lo(r)..lo(r+1)-1 (an even split in realisation order) in its threads and
// sends P_k(y_j) back; rank 0 computes its own share and takes the others' in. Every
// realisation draws from its own stream, so the bits do not depend on who computed it.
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

void send_ensemble_command(EnsembleCommand c) {
  MPI_Request request;
  MPI_Ibcast(&c, sizeof c, MPI_BYTE, 0, MPI_COMM_WORLD, &request);
  MPI_Wait(&request, MPI_STATUS_IGNORE);
}

class EnsembleShare : public PointRunner {
 public:
  explicit EnsembleShare(int ranks) : ranks_(ranks) {}
  bool compute_point(const ensemble::EnsembleSetup& setup, int ix, double v, int nstep,
                     const double* r, int ny, double* p) override {
    EnsembleCommand c;
    c.ix = ix;
    c.nn = setup.nn;
    c.nstep = nstep;
    c.ny = ny;
    c.fixed_coupling = setup.fixed_coupling;
    c.alt_scale = setup.alt_scale;
    c.seed = setup.seed;
    c.v = v;
    send_ensemble_command(c);
    MPI_Bcast(const_cast<double*>(r), ny, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    bool ok = ensemble::decay_probabilities_block(setup, ix, v, 0, share_start(nstep, 1, ranks_), r,
                                                  ny, p);
    for (int k = 1; k < ranks_; ++k) {
      const int lo = share_start(nstep, k, ranks_), hi = share_start(nstep, k + 1, ranks_);
      int their_ok = 0;
      MPI_Recv(&their_ok, 1, MPI_INT, k, kTagEnsembleOk, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      MPI_Recv(p + (size_t)lo * ny, (hi - lo) * ny, MPI_DOUBLE, k, kTagEnsembleP, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
      ok = ok && their_ok != 0;
    }
    return ok;
  }

 private:
  int ranks_;
};

void stop_ensemble_ranks(int status) {
  EnsembleCommand c;
  c.stop = 1;
  c.status = status;
  send_ensemble_command(c);
}

// Ranks 1..: the share of every point rank 0 announces, until it says stop; returns the
// status it sends.
int serve_ensemble(int rank, int ranks) {
  std::vector<double> r, p;
  for (;;) {
    const EnsembleCommand c = receive_broadcast<EnsembleCommand>();
    if (c.stop) return c.status;
    r.resize(c.ny > 0 ? c.ny : 1);
    MPI_Bcast(r.data(), c.ny, MPI_DOUBLE, 0, MPI_COMM_WORLD);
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
    MPI_Send(&ok, 1, MPI_INT, 0, kTagEnsembleOk, MPI_COMM_WORLD);
    MPI_Send(p.data(), (hi - lo) * c.ny, MPI_DOUBLE, 0, kTagEnsembleP, MPI_COMM_WORLD);
  }
}

bool is_ensemble(const EngineKind& kind) {
  return std::string(kind.name) == ensemble_engine_kind().name;
}

// Rank 0: reads the deck and hands it to every rank, runs the program with the others
// computing shares of every group. Rank 0 alone asks the operator; a declined pause ends
// run_goe_pout with status 1, and the others, waiting for the next command, are told to
// stop with it.
int lead(FILE* in, int ranks, const EngineKind& kind, const OperatorPause& pause,
         const AddedOutputs& added, const EngineOptions& options) {
  Deck deck;
  std::string error;
  int ok = read_deck(in, &deck, &error) ? 1 : 0;
  if (!ok) std::fprintf(stderr, "goe_pout: %s\n", error.c_str());
  MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!ok) return 1;
  MPI_Bcast(&deck, sizeof deck, MPI_BYTE, 0, MPI_COMM_WORLD);
  std::vector<int> threads_of(ranks, 0);
  int threads = threads_here();
  MPI_Gather(&threads, 1, MPI_INT, threads_of.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  const EngineSettings settings = engine_settings(deck, pause, options);
  if (ranks == 1) {
    const std::unique_ptr<Engine> engine = kind.make(settings);
    return run_goe_pout(deck, *engine, added);
  }
  if (is_ensemble(kind)) {
    EnsembleShare share(ranks);
    EnsembleEngine engine(settings, &share);
    const int status = run_goe_pout(deck, engine, added);
    stop_ensemble_ranks(status);
    return status;
  }
  ShareOut share(std::move(threads_of));
  FastRun run(settings, &share);
  const int status = run_goe_pout(deck, run, added);
  stop_others(status);
  return status;
}

// Ranks 1..: the deck from rank 0, then the shares it hands out. The pause's sweep limit
// decides where a realisation is held; rank 0 asks the operator.
int follow(const EngineKind& kind, const OperatorPause& pause, int rank, int ranks) {
  int ok = 0;
  MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!ok) return 1;
  Deck deck;
  MPI_Bcast(&deck, sizeof deck, MPI_BYTE, 0, MPI_COMM_WORLD);
  int threads = threads_here();
  MPI_Gather(&threads, 1, MPI_INT, nullptr, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (is_ensemble(kind)) return serve_ensemble(rank, ranks);
  FastRun run(engine_settings(deck, pause));
  return serve(run);
}

// Memory held back from the start and given back when an exception ends the run: an
// allocation failure leaves none, and MPI_Abort needs some to report (without it Open
// MPI's report fails and the job ends with status 2 instead of 1).
constexpr size_t kReserveBytes = 16u << 20;

// An exception on this rank (an allocation that fails, in the threads as well): the
// message names the rank. The reserve is given back first, so that printing it and
// MPI_Abort find memory.
void report_failure(const std::exception* e, int rank, int ranks, void* reserve) {
  std::free(reserve);
  char lead_text[64];
  std::snprintf(lead_text, sizeof lead_text, "goe_pout: rank %d of %d: ", rank, ranks);
  if (e)
    print_failure(lead_text, *e);
  else
    std::fprintf(stderr, "%sunknown exception\n", lead_text);
  std::fflush(stderr);
}

}  // namespace

// Whether the realisations of `kind` are shared out over the ranks here: the fast
// engine's groups and the ensemble engine's points are; any engine runs on one rank.
bool shares_over_ranks(const EngineKind& kind) {
  return kind.make == make_fast_engine || is_ensemble(kind);
}

int goe_pout_mpi_main(int* argc, char*** argv, FILE* in, const EngineKind& kind,
                      const OperatorPause& pause, const AddedOutputs& added,
                      const EngineOptions& options) {
  int provided = 0;  // only the main thread of each rank calls MPI
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  void* reserve = std::malloc(kReserveBytes);
  int status = 1;
  bool failed = false;
  try {
    if (ranks > 1 && !shares_over_ranks(kind)) {
      // Every rank knows the engine from its own command line: no message is exchanged.
      if (rank == 0)
        std::fprintf(stderr,
                     "goe_pout: the %s engine does not share its realisations over MPI ranks; "
                     "run it as one process (mpirun -np 1, or without mpirun)\n",
                     kind.name);
      std::free(reserve);
      MPI_Finalize();
      return 1;
    }
    status =
        rank == 0 ? lead(in, ranks, kind, pause, added, options) : follow(kind, pause, rank, ranks);
  } catch (const std::exception& e) {
    report_failure(&e, rank, ranks, reserve);
    failed = true;
  } catch (...) {
    report_failure(nullptr, rank, ranks, reserve);
    failed = true;
  }
  if (failed) {
    // The others may wait for this rank for ever: MPI_Abort ends every rank of the job
    // with status 1. It does not return; should it, this rank still ends with 1.
    MPI_Abort(MPI_COMM_WORLD, 1);
    return 1;
  }
  std::free(reserve);
  MPI_Finalize();
  return status;
}

}  // namespace goe
