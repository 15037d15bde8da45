#include "mpi_pout.h"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "deck.h"
#include "engine.h"
#include "goe_pout.h"

namespace goe {

bool started_by_mpi_launcher() {
  for (const char* name :
       {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE", "MV2_COMM_WORLD_SIZE"})
    if (std::getenv(name)) return true;
  return false;
}

namespace {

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

// The messages of an engine's ranks (RankLink, engine.h) over MPI_COMM_WORLD.
class MpiLink : public RankLink {
 public:
  MpiLink(int rank, int ranks) : rank_(rank), ranks_(ranks) {}
  int rank() const override { return rank_; }
  int ranks() const override { return ranks_; }
  // A non-blocking broadcast on every rank: rank 0 waits for its part, the others
  // gently.
  void broadcast(void* data, std::size_t bytes) override {
    MPI_Request request;
    MPI_Ibcast(data, count(bytes), MPI_BYTE, 0, MPI_COMM_WORLD, &request);
    if (rank_ == 0)
      MPI_Wait(&request, MPI_STATUS_IGNORE);
    else
      wait_gently(&request);
  }
  std::vector<int> gather(int value) override {
    std::vector<int> all(rank_ == 0 ? ranks_ : 0);
    MPI_Gather(&value, 1, MPI_INT, rank_ == 0 ? all.data() : nullptr, 1, MPI_INT, 0,
               MPI_COMM_WORLD);
    return all;
  }
  void send(int to, int tag, const void* data, std::size_t bytes) override {
    MPI_Send(data, count(bytes), MPI_BYTE, to, tag, MPI_COMM_WORLD);
  }
  void receive(int from, int tag, void* data, std::size_t bytes) override {
    MPI_Recv(data, count(bytes), MPI_BYTE, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
  bool probe(int* from, int* tag, bool wait) override {
    int flag = 0;
    MPI_Status status;
    if (wait) {
      MPI_Probe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
      flag = 1;
    } else {
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    }
    if (!flag) return false;
    *from = status.MPI_SOURCE;
    *tag = status.MPI_TAG;
    return true;
  }

 private:
  // MPI counts are ints: a message of 2 GiB or more cannot be sent in one.
  static int count(std::size_t bytes) {
    if (bytes > (std::size_t)std::numeric_limits<int>::max())
      throw std::length_error("an MPI message of 2 GiB or more");
    return (int)bytes;
  }

  int rank_, ranks_;
};

// Rank 0: reads the deck and hands it to every rank, runs the program with the others
// computing shares of the engine's work. Rank 0 alone asks the operator; a declined
// pause ends run_goe_pout with status 1, and the others, waiting for the next command,
// are told to stop with it.
int lead(FILE* in, MpiLink& link, const EngineChoice& choice, const OperatorPause& pause,
         const AddedOutputs& added) {
  Deck deck;
  std::string error;
  int ok = read_deck(in, &deck, &error) ? 1 : 0;
  if (!ok) std::fprintf(stderr, "goe_pout: %s\n", error.c_str());
  MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!ok) return 1;
  MPI_Bcast(&deck, sizeof deck, MPI_BYTE, 0, MPI_COMM_WORLD);
  RunLog log;
  EngineSettings settings = engine_settings(deck, pause);
  settings.report = log.sink();
  const EngineKind& kind = *choice.kind;
  if (link.ranks() == 1) return run_goe_pout(deck, choice, *choice.make(settings), added, &log);
  const std::unique_ptr<Engine> engine = kind.sharing->lead(settings, choice.options.get(), link);
  const int status = run_goe_pout(deck, choice, *engine, added, &log);
  kind.sharing->stop(link, status);
  return status;
}

// Ranks 1..: the deck from rank 0, then the shares it hands out. The pause's sweep limit
// decides where a realisation is held; rank 0 asks the operator.
int follow(MpiLink& link, const EngineChoice& choice, const OperatorPause& pause) {
  int ok = 0;
  MPI_Bcast(&ok, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!ok) return 1;
  Deck deck;
  MPI_Bcast(&deck, sizeof deck, MPI_BYTE, 0, MPI_COMM_WORLD);
  return choice.kind->sharing->serve(engine_settings(deck, pause), choice.options.get(), link);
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

// The job on this rank: MPI set up, the engine's sharing checked, `each(link)` run on
// every rank and its status returned; an exception on any rank aborts the job.
template <class Each>
int on_every_rank(int* argc, char*** argv, const EngineChoice& choice, Each each) {
  int provided = 0;  // only the main thread of each rank calls MPI
  MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0, ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  void* reserve = std::malloc(kReserveBytes);
  int status = 1;
  bool failed = false;
  try {
    if (ranks > 1 && !choice.kind->sharing) {
      // Every rank knows the engine from its own command line: no message is exchanged.
      if (rank == 0)
        std::fprintf(stderr,
                     "goe_pout: the %s engine does not share its realisations over MPI ranks; "
                     "run it as one process (mpirun -np 1, or without mpirun)\n",
                     choice.kind->name);
      std::free(reserve);
      MPI_Finalize();
      return 1;
    }
    MpiLink link(rank, ranks);
    status = each(link);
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

}  // namespace

int goe_pout_mpi_main(int* argc, char*** argv, FILE* in, const EngineChoice& choice,
                      const OperatorPause& pause, const AddedOutputs& added) {
  return on_every_rank(argc, argv, choice, [&](MpiLink& link) {
    return link.rank() == 0 ? lead(in, link, choice, pause, added) : follow(link, choice, pause);
  });
}

int goe_pout_mpi_check(int* argc, char*** argv, FILE* in, const EngineChoice& choice,
                       bool* lead_rank) {
  return on_every_rank(argc, argv, choice, [&](MpiLink& link) {
    // Rank 0 alone reads the deck and checks, as it alone reads it for a run; the others
    // take its verdict.
    *lead_rank = link.rank() == 0;
    int status = *lead_rank ? check_goe_pout(in, choice) : 1;
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return status;
  });
}

}  // namespace goe
