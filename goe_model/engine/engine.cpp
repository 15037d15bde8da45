/*
 * Turns a deck into an engine's run settings, sends engine report lines to a callback or standard
 * error, and gives lookups over an engine kind's option flags and their keys. It also counts the
 * OpenMP threads and lays out the outer scan points.
 */
#include "engine.h"

#include <cstdio>

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace goe {

EngineSettings engine_settings(const Deck& deck, const OperatorPause& pause) {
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
  return s;
}

void report_line(const EngineSettings& settings, const std::string& line, bool warning) {
  if (settings.report)
    settings.report(line, warning);
  else
    std::fputs(line.c_str(), stderr);
}

std::string EngineOption::key() const {
  std::string k = flag;
  // Leading dashes are dropped, then inner ones become underscores: "--max-order" gives
  // "max_order"; a flag of dashes only gives "".
  k.erase(0, k.find_first_not_of('-'));
  for (char& c : k)
    if (c == '-') c = '_';
  return k;
}

bool EngineKind::takes_seed() const { return option("--seed") != nullptr; }

const EngineOption* EngineKind::option(std::string_view flag) const {
  for (const EngineOption& o : options)
    if (flag == o.flag) return &o;
  return nullptr;
}

int engine_threads() {
#if defined(_OPENMP)
  return omp_get_max_threads();
#else
  return 1;
#endif
}

// A negative n_x yields no points.
std::vector<ScanPoint> scan_points(float x_low, float x_step, int n_x) {
  std::vector<ScanPoint> points(n_x > 0 ? n_x : 0);
  float x = x_low;
  for (ScanPoint& p : points) {
    p.x = x;
    p.at = outer_point(x);
    // x grows by repeated float addition, not x_low + i step, so each point carries the same
    // accumulated rounding as the driver's mesh.
    x = x + x_step;
  }
  return points;
}

}  // namespace goe
