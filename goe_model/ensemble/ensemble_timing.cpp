// Milliseconds per realisation of the ensemble engine (weights and P at 71 inner
// points) at nn = 201, 1000 and 10^4, one thread (its CPU time), outer point x = 0,
// realisations swept in groups as the engine does: the figures the engine is judged by. Usage:
// ensemble_timing [nn ...]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ensemble.h"

namespace {

// CPU time of this thread: the machine may be shared, and the figure is per core.
double thread_cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

double ms_per_realisation(int nn) {
  using goe::ensemble::EnsembleSampler;
  using goe::ensemble::EnsembleSetup;
  EnsembleSampler sampler(EnsembleSetup{nn, 0, 0, 12345});
  const int group = sampler.group_size();
  std::vector<double> r, p(71 * group);
  for (int j = 0; j < 71; ++j) r.push_back(std::pow(10.0, -3.5 + 0.1 * j));
  const double v = std::sqrt(1.0 / (2.0 * 3.14159265358979323846));  // x = 0
  // Enough realisations for about a second of work, and at least one full group (the
  // lanes of a group are swept together: a part-filled group costs nearly a full one).
  const int count = std::max(group, nn <= 201 ? 2000 : nn <= 1000 ? 200 : 4);
  const double start = thread_cpu_ms();
  for (int k = 0; k < count; k += group)
    if (!sampler.decay_probabilities_group(0, k, std::min(group, count - k), v, r.data(), 71,
                                           p.data())) {
      std::fprintf(stderr, "ensemble_timing: no convergence at nn %d, realisation %d\n", nn, k);
      std::exit(1);
    }
  return (thread_cpu_ms() - start) / count;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> orders = {201, 1000, 10000};
  if (argc > 1) {
    orders.clear();
    for (int i = 1; i < argc; ++i) orders.push_back(std::atoi(argv[i]));
  }
  for (int nn : orders)
    std::printf("nn %6d  %10.3f ms per realisation\n", nn, ms_per_realisation(nn));
  return 0;
}
