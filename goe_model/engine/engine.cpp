#include "engine.h"

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace goe {

EngineSettings engine_settings(const Deck& deck, const OperatorPause& pause,
                               const EngineOptions& options) {
  EngineSettings s;
  s.nn = deck.nn;
  s.nstep = deck.nstep;
  s.switches.gauss_draw = deck.gauss_draw;
  s.switches.alt_scale = deck.alt_scale;
  s.switches.fixed_coupling = deck.fixed_coupling;
  s.skip_diag = deck.skip_diag;
  s.ny = mesh_count(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  s.y_low = deck.g2g1_low;
  s.y_step = deck.g2g1_step;
  s.pause = pause;
  s.seed = options.seed;
  s.bias_target = options.bias_target;
  s.max_nn = options.max_nn;
  s.sampled_only = options.sampled_only;
  return s;
}

int engine_threads() {
#if defined(_OPENMP)
  return omp_get_max_threads();
#else
  return 1;
#endif
}

std::vector<ScanPoint> scan_points(float x_low, float x_step, int n_x) {
  std::vector<ScanPoint> points(n_x > 0 ? n_x : 0);
  float x = x_low;
  for (ScanPoint& p : points) {
    p.x = x;
    p.at = outer_point(x);
    x = x + x_step;
  }
  return points;
}

}  // namespace goe
