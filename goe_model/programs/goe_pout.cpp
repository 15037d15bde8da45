// goe_pout: Monte Carlo GOE model of the decay-out probability. Reads the input deck on
// standard input; writes "fort.13" (log10 mean), "fort.14" (log10 variance) and, when
// asked, the weight dump "fort.12". Runs the fast engine (OpenMP threads, vectorised
// solver), whose files are identical to the straightforward engine's. Built with MPI
// and started by an MPI launcher, it shares the realisations out among the ranks and
// still writes the same files.
#include <cstdio>

#include "fast_pout.h"
#include "output_file.h"
#if defined(GOE_POUT_MPI)
#include "mpi_pout.h"
#endif

int main(int argc, char** argv) {
  // A closed standard stream must not become fort.13 when the tables are opened.
  if (!tables::guard_standard_descriptors()) return 1;
#if defined(GOE_POUT_MPI)
  if (goe::started_by_mpi_launcher())
    return tables::finish_standard_output(goe::goe_pout_mpi_main(&argc, &argv, stdin));
#else
  (void)argc;
  (void)argv;
#endif
  return tables::finish_standard_output(goe::goe_pout_main(stdin, goe::kFastEngine));
}
