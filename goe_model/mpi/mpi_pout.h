// goe_pout across MPI ranks (mpirun -np N goe_pout < deck), writing exactly the files
// one process writes.
//  - Rank 0 reads the deck and hands its values to every rank; it alone prints (the
//    echo line, limit messages, operator pauses) and writes fort.13, fort.14 and fort.12
//    (and an added output the command line asks for).
//  - The engine shares its work over the ranks as its kind's RankSharing says (engine.h),
//    its messages carried by MPI here; which rank computed a realisation changes no bit
//    of it. An engine without one runs on one rank only.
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
// An engine whose kind does not share its work over ranks (no RankSharing) runs on a
// single rank; asked for on several, every rank ends with status 1 and rank 0 says why.
int goe_pout_mpi_main(int* argc, char*** argv, FILE* in, const EngineChoice& engine,
                      const OperatorPause& pause = {}, const AddedOutputs& added = {});

// goe_pout --check under an MPI launcher: the verdict of the run on these ranks (an
// engine that cannot share its work fails on several, as its run does); rank 0 reads
// the deck and checks it as check_goe_pout does, the others take its status. On exit
// *lead_rank says whether this is rank 0, which alone reports.
int goe_pout_mpi_check(int* argc, char*** argv, FILE* in, const EngineChoice& engine,
                       bool* lead_rank);

}  // namespace goe
