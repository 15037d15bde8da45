#include "mpi_pout.h"

#include <mpi.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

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

// First realisation of rank b's block (b = ranks: the end of the group).
int block_start(int total, int b) { return (int)((long long)total * b / ranks); }

int outer_points(const RealisationGroup& g) { return (g.total + g.nstep - 1) / g.nstep; }

// The command travels as a non-blocking broadcast on both sides. A rank waiting for it
// sleeps between polls (100 us) instead of spinning: rank 0 may spend long in the inner
// scan, or wait for the operator.
void send_command(Command c) {
  MPI_Request request;
  MPI_Ibcast(&c, sizeof c, MPI_BYTE, 0, MPI_COMM_WORLD, &request);
  MPI_Wait(&request, MPI_STATUS_IGNORE);
}

Command receive_command() {
  Command c;
  MPI_Request request;
  MPI_Ibcast(&c, sizeof c, MPI_BYTE, 0, MPI_COMM_WORLD, &request);
  const timespec pause = {0, 100000};
  for (int done = 0;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return c;
    nanosleep(&pause, nullptr);
  }
}

void stop_others(int status) {
  Command c;
  c.stop = 1;
  c.status = status;
  send_command(c);
}

// Rank 0, as the engine's runner: shares the group out, computes block 0, gathers the
// SD rows and holds of blocks 1.. in realisation order and takes them in.
void share_out(const RealisationGroup& g) {
  Command c;
  c.nn = g.nn;
  c.nstep = g.nstep;
  c.total = g.total;
  c.start = g.start;
  c.draws = g.draws;
  send_command(c);
  MPI_Bcast(const_cast<float*>(g.v), outer_points(g), MPI_FLOAT, 0, MPI_COMM_WORLD);

  const int own_end = block_start(g.total, 1);
  compute_realisations(g, 0, own_end);

  std::vector<int> row_counts(ranks, 0), row_starts(ranks, 0), counts(ranks, 0), starts(ranks, 0);
  for (int b = 1; b < ranks; ++b) {
    row_starts[b] = block_start(g.total, b) - own_end;
    row_counts[b] = block_start(g.total, b + 1) - block_start(g.total, b);
    starts[b] = row_starts[b] * g.nn;
    counts[b] = row_counts[b] * g.nn;
  }
  const int others = g.total - own_end;
  std::vector<float> rows((size_t)others * g.nn + 1);
  std::vector<int> holds(others + 1);
  MPI_Gatherv(nullptr, 0, MPI_FLOAT, rows.data(), counts.data(), starts.data(), MPI_FLOAT, 0,
              MPI_COMM_WORLD);
  MPI_Gatherv(nullptr, 0, MPI_INT, holds.data(), row_counts.data(), row_starts.data(), MPI_INT, 0,
              MPI_COMM_WORLD);
  for (int r = own_end; r < g.total; ++r)
    adopt_realisation(g, r, rows.data() + (size_t)(r - own_end) * g.nn, holds[r - own_end]);
}

// Ranks 1..: compute the own block of every group rank 0 announces and send it back,
// until rank 0 says stop; returns the status it sends.
int serve() {
  static RealisationGroup g;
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
    const int lo = block_start(g.total, rank), hi = block_start(g.total, rank + 1);
    compute_realisations(g, lo, hi);
    rows.resize((size_t)(hi - lo) * g.nn + 1);
    holds.resize(hi - lo + 1);
    for (int r = lo; r < hi; ++r) {
      const float* z = sd_row_of(r);
      std::copy(z, z + g.nn, rows.begin() + (size_t)(r - lo) * g.nn);
      holds[r - lo] = hold_of(r);
    }
    MPI_Gatherv(rows.data(), (hi - lo) * g.nn, MPI_FLOAT, nullptr, nullptr, nullptr, MPI_FLOAT, 0,
                MPI_COMM_WORLD);
    MPI_Gatherv(holds.data(), hi - lo, MPI_INT, nullptr, nullptr, nullptr, MPI_INT, 0,
                MPI_COMM_WORLD);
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
  contr.gauss_draw = deck.gauss_draw;
  contr.alt_scale = deck.alt_scale;
  contr.fixed_coupling = deck.fixed_coupling;
  return serve();
}

}  // namespace

int goe_pout_mpi_main(int* argc, char*** argv, FILE* in) {
  int provided = 0;  // only the main thread of each rank calls MPI
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  int status = 1;
  try {
    status = rank == 0 ? lead(in) : follow();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "goe_pout: rank %d of %d: %s\n", rank, ranks, e.what());
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  MPI_Finalize();
  return status;
}

}  // namespace goe
