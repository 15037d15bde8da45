#include "mpi_pout.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#if defined(_OPENMP)
#include <omp.h>
#endif

#include "deck.h"
#include "eigen_solver.h"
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

int rank = 0, ranks = 1;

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

Command receive_command() {
  Command c;
  MPI_Request request;
  MPI_Ibcast(&c, sizeof c, MPI_BYTE, 0, MPI_COMM_WORLD, &request);
  wait_gently(&request);
  return c;
}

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

int threads_here() {
#if defined(_OPENMP)
  return omp_get_max_threads();
#else
  return 1;
#endif
}
std::vector<int> threads_of;  // on rank 0: the threads of every rank

// Realisations per chunk for a rank with `threads` threads: about 20 ms of work per
// thread (the reduction of order n costs about 3.7e-11 n^3 s on one core), and at least
// eight chunks per rank where the group allows, so that the ranks finish together.
int chunk_size(const RealisationGroup& g, int threads) {
  const double n = (double)g.nn;
  const double by_cost = std::ceil(threads * 5.4e8 / (n * n * n));
  const int per_rank = (g.total + ranks - 1) / ranks;
  const int by_share = std::max(threads, (per_rank + 7) / 8);
  return std::max(1, (int)std::min(by_cost, (double)by_share));
}

// Rank 0, as the engine's runner: hands out chunks, reduces its own, iterates them,
// then takes in the SD rows and holds of the others in realisation order.
void share_out(const RealisationGroup& g) {
  Command c;
  c.nn = g.nn;
  c.nstep = g.nstep;
  c.total = g.total;
  c.start = g.start;
  c.draws = g.draws;
  send_command(c);
  MPI_Bcast(const_cast<float*>(g.v), outer_points(g), MPI_FLOAT, 0, MPI_COMM_WORLD);

  int next = 0;
  bool all_given = false;
  std::vector<std::vector<int>> given(ranks);  // realisations given to each rank, in order
  auto take = [&](int b) {
    Chunk ch;
    ch.lo = next;
    ch.hi = std::min(g.total, next + chunk_size(g, threads_of[b]));
    next = ch.hi;
    return ch;
  };
  auto send_chunk = [&](int b, Chunk ch) {
    MPI_Send(&ch, 2, MPI_INT, b, kTagChunk, MPI_COMM_WORLD);
  };
  auto end_giving = [&] {
    if (all_given) return;
    all_given = true;
    for (int b = 1; b < ranks; ++b) send_chunk(b, Chunk());
  };
  auto give = [&](int b) {
    if (all_given) return;
    const Chunk ch = take(b);
    if (ch.hi <= ch.lo) return end_giving();
    send_chunk(b, ch);
    for (int r = ch.lo; r < ch.hi; ++r) given[b].push_back(r);
  };
  // Takes in what has arrived: requests for chunks, and (from a rank done with its
  // realisations) the SD rows and holds of every realisation given to it, in the order
  // given. Returns false when nothing was waiting.
  struct Held {
    int r, hold;
    std::vector<float> row;
  };
  std::vector<Held> held;
  std::vector<float> rows;
  std::vector<int> holds;
  int results = 0;
  auto take_in = [&](bool wait) {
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
    const std::vector<int>& list = given[b];
    const int count = (int)list.size();
    rows.resize((size_t)count * g.nn + 1);
    holds.resize(count + 1);
    MPI_Recv(rows.data(), count * g.nn, MPI_FLOAT, b, kTagRows, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    MPI_Recv(holds.data(), count, MPI_INT, b, kTagHolds, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    for (int k = 0; k < count; ++k) {
      const float* row = rows.data() + (size_t)k * g.nn;
      if (holds[k] == 0)
        adopt_realisation(g, list[k], row, 0);
      else  // taken in once rank 0's own realisations are done
        held.push_back({list[k], holds[k], std::vector<float>(row, row + g.nn)});
    }
    ++results;
    return true;
  };

  for (int b = 1; b < ranks; ++b) {
    give(b);
    give(b);
  }
  std::vector<int> mine;
  for (;;) {
    while (take_in(false)) {
    }
    const Chunk ch = take(0);
    if (ch.hi <= ch.lo) break;
    reduce_realisations(g, ch.lo, ch.hi);
    for (int r = ch.lo; r < ch.hi; ++r) mine.push_back(r);
  }
  end_giving();
  iterate_realisations(g.nn, mine.data(), (int)mine.size());
  while (results < ranks - 1) take_in(true);
  for (const Held& h : held) adopt_realisation(g, h.r, h.row.data(), h.hold);
}

// Ranks 1..: for every group rank 0 announces, reduce the chunks it hands out, iterate
// them all and send the SD rows and holds back, until rank 0 says stop; returns the
// status it sends.
int serve() {
  static RealisationGroup g;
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
      reduce_realisations(g, ch.lo, ch.hi);
      for (int r = ch.lo; r < ch.hi; ++r) mine.push_back(r);
    }
    const int count = (int)mine.size();
    iterate_realisations(g.nn, mine.data(), count);
    rows.resize((size_t)count * g.nn + 1);
    holds.resize(count + 1);
    for (int k = 0; k < count; ++k) {
      const float* z = sd_row_of(mine[k]);
      std::copy(z, z + g.nn, rows.begin() + (size_t)k * g.nn);
      holds[k] = hold_of(mine[k]);
    }
    MPI_Send(rows.data(), count * g.nn, MPI_FLOAT, 0, kTagRows, MPI_COMM_WORLD);
    MPI_Send(holds.data(), count, MPI_INT, 0, kTagHolds, MPI_COMM_WORLD);
  }
}

// Rank 0's operator pause: the handler in place before the run asks; when the operator
// declines, the others (waiting for the next command) are told to stop before rank 0
// ends with status 1.
bool (*operator_pause)() = nullptr;

bool pause_or_stop_all() {
  if (operator_pause()) return true;
  stop_others(1);
  MPI_Finalize();
  return false;
}

int lead(FILE* in) {
  Deck deck;
  std::string error;
  int ok = read_deck(in, &deck, &error) ? 1 : 0;
  if (!ok) std::fprintf(stderr, "goe_pout: %s\n", error.c_str());
  MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!ok) return 1;
  MPI_Bcast(&deck, sizeof deck, MPI_BYTE, 0, MPI_COMM_WORLD);
  threads_of.assign(ranks, 0);
  int threads = threads_here();
  MPI_Gather(&threads, 1, MPI_INT, threads_of.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (ranks == 1) return run_goe_pout(deck, kFastEngine);

  operator_pause = tqli_pause_handler;
  tqli_pause_handler = pause_or_stop_all;
  group_runner = share_out;
  const int status = run_goe_pout(deck, kFastEngine);
  stop_others(status);
  return status;
}

int follow() {
  int ok = 0;
  MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!ok) return 1;
  Deck deck;
  MPI_Bcast(&deck, sizeof deck, MPI_BYTE, 0, MPI_COMM_WORLD);
  int threads = threads_here();
  MPI_Gather(&threads, 1, MPI_INT, nullptr, 1, MPI_INT, 0, MPI_COMM_WORLD);
  contr.gauss_draw = deck.gauss_draw;
  contr.alt_scale = deck.alt_scale;
  contr.fixed_coupling = deck.fixed_coupling;
  return serve();
}

// Memory held back from the start and given back when an exception ends the run: an
// allocation failure leaves none, and MPI_Abort needs some to report (without it Open
// MPI's report fails and the job ends with status 2 instead of 1).
void* reserve = nullptr;
constexpr size_t kReserveBytes = 16u << 20;

// An exception on this rank (an allocation that fails, in the threads as well): the
// message names the rank, and MPI_Abort ends every rank of the job with status 1.
[[noreturn]] void abort_all(const std::exception* e) {
  std::free(reserve);
  reserve = nullptr;
  char lead[64];
  std::snprintf(lead, sizeof lead, "goe_pout: rank %d of %d: ", rank, ranks);
  if (e)
    print_failure(lead, *e);
  else
    std::fprintf(stderr, "%sunknown exception\n", lead);
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::_Exit(1);  // MPI_Abort does not return; should it, this rank still ends with 1
}

}  // namespace

int goe_pout_mpi_main(int* argc, char*** argv, FILE* in) {
  int provided = 0;  // only the main thread of each rank calls MPI
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  reserve = std::malloc(kReserveBytes);
  int status = 1;
  try {
    status = rank == 0 ? lead(in) : follow();
  } catch (const std::exception& e) {
    abort_all(&e);
  } catch (...) {
    abort_all(nullptr);
  }
  std::free(reserve);
  MPI_Finalize();
  return status;
}

}  // namespace goe
