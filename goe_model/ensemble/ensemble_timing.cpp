// Milliseconds per realisation of the ensemble engine (weights and P at 71 inner
// points) at nn = 201, 1000 and 10^4, one thread, outer point x = 0: the figures the
// engine is judged by. Usage: ensemble_timing [nn ...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ensemble.h"

namespace {

double ms_per_realisation(int nn) {
  using goe::ensemble::EnsembleSampler;
  using goe::ensemble::EnsembleSpec;
  EnsembleSampler sampler(EnsembleSpec{nn, 0, 0, 12345});
  std::vector<double> r, p(71);
  for (int j = 0; j < 71; ++j) r.push_back(std::pow(10.0, -3.5 + 0.1 * j));
  const double v = std::sqrt(1.0 / (2.0 * 3.14159265358979323846));  // x = 0
  // Enough realisations for about a second of work, at least 3.
  const int count = nn <= 201 ? 2000 : nn <= 1000 ? 200 : 3;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < count; ++k)
    if (!sampler.decay_probabilities(0, k, v, r.data(), 71, p.data())) {
      std::fprintf(stderr, "ensemble_timing: no convergence at nn %d, realisation %d\n", nn, k);
      std::exit(1);
    }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return took.count() / count;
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
