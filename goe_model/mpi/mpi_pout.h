// goe_pout across MPI ranks (mpirun -np N goe_pout < deck), writing exactly the files
// one process writes.
//  - Rank 0 reads the deck and hands its values to every rank; it alone prints (the
//    echo line, limit messages, operator pauses) and writes fort.13, fort.14 and fort.12
//    (and an added output the command line asks for).
//  - Every group of realisations the fast engine computes (fast_pout.h) is handed out
//    in chunks as the ranks come free; each rank draws its realisations from the
//    generator state jumped ahead to them and computes them in its own threads. Rank 0
//    takes the SD rows in, in realisation order, and goes on as one process does:
//    records, pauses, inner scan, tables. Which rank computed a realisation changes no
//    bit of it.
//  - The run ends on every rank with rank 0's exit status; an exception on any rank
//    aborts the whole job with a message naming the rank.
#pragma once
#include <cstdio>

#include "goe_pout.h"

namespace goe {

// True when an MPI launcher started this process (mpirun or mpiexec of Open MPI, MPICH,
// Intel MPI or MVAPICH, or srun with a PMI plugin), as the launchers' environment
// variables tell. Started otherwise, goe_pout runs as one process without MPI.
bool started_by_mpi_launcher();

// The whole program on one rank; returns the exit status (rank 0's, on every rank).
// Rank 0 asks the operator through `pause`; every rank holds its realisations at the
// pause's sweep limit. Rank 0 writes the added outputs as well.
// An engine whose realisations are not shared over ranks (shares_over_ranks) runs on a
// single rank; asked for on several, every rank ends with status 1 and rank 0 says why.
int goe_pout_mpi_main(int* argc, char*** argv, FILE* in, const EngineKind& kind,
                      const OperatorPause& pause = {}, const AddedOutputs& added = {},
                      const EngineOptions& options = {});

}  // namespace goe
