// goe_pout: Monte Carlo GOE model of the decay-out probability. Reads the input deck on
// standard input; writes "fort.13" (log10 mean), "fort.14" (log10 variance) and, when
// asked, the weight dump "fort.12". Runs the fast engine (OpenMP threads, vectorised
// solver), whose files are identical to the straightforward engine's.
#include <cstdio>

#include "fast_pout.h"

int main() { return goe::goe_pout_main(stdin, goe::kFastEngine); }
