#include "mesh.h"

#include "goe_table.h"
#include "hamiltonian.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace goe {

namespace {

// Truncation toward zero of a finite or infinite double, kept inside int.
int truncate_count(double v) {
  if (std::isnan(v)) return 0;
  if (v >= (double)INT_MAX) return INT_MAX;
  if (v <= (double)INT_MIN) return INT_MIN;
  return (int)v;
}

std::string describe(const char* name, float low, float high, float step) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "the %s mesh %.9g .. %.9g step %.9g", name, (double)low,
                (double)high, (double)step);
  return buf;
}

// Walks low, low + step, ... over n points as the scan does; false at the first step
// that leaves the value unchanged (the point, from 1, in *stuck_at, its value in
// *stuck_value). *highest: the largest value met. A step s changes a float v only while
// |v| < 2^25 |s|, so the walk ends within about 2^26 steps (a tenth of a second)
// whatever n is.
bool walk(float low, float step, int n, int* stuck_at, float* stuck_value, float* highest) {
  float v = low;
  *highest = v;
  for (int k = 1; k < n; ++k) {
    const float next = v + step;
    if (next == v) {
      *stuck_at = k;
      *stuck_value = v;
      return false;
    }
    v = next;
    if (v > *highest) *highest = v;
  }
  return true;
}

bool check_mesh(const char* name, float low, float high, float step, float* highest,
                std::string* error) {
  const int n = mesh_count(low, high, step);
  if (n == 0) {
    *error = describe(name, low, high, step) + " has no points";
    return false;
  }
  if (n == INT_MAX) {
    *error = describe(name, low, high, step) + " has more points than a count can hold";
    return false;
  }
  int stuck_at = 0;
  float v = 0;
  if (!walk(low, step, n, &stuck_at, &v, highest)) {
    char buf[160];
    std::snprintf(
        buf, sizeof buf,
        ": the step does not change the value %.9g in single precision (after point %d of %d)",
        (double)v, stuck_at, n);
    *error = describe(name, low, high, step) + buf;
    return false;
  }
  return true;
}

}  // namespace

float highest_mesh_point(float low, float high, float step) {
  int stuck_at = 0;
  float stuck_value = 0, highest = low;
  walk(low, step, mesh_count(low, high, step), &stuck_at, &stuck_value, &highest);
  return highest;
}

// The evaluators count the rows of a GOE table by the same rule (on the values as
// written), so it is defined once, with the table reader.
int mesh_count(float low, float high, float step) {
  return tables::goe_mesh_count(low, high, step);
}

int mesh_check(float low, float high, float step) {
  return truncate_count(((double)high - (double)low) / (double)step + 1.5);
}

OuterPoint outer_point(float x) {
  const float pi = model_pi();
  const float d = 1.0f;  // mean ND level spacing D: the unit of energy
  OuterPoint p;
  p.g = (float)std::pow(10.0, (double)x);  // Gdown/D
  p.v = (float)std::sqrt((double)p.g * (double)d / ((double)pi + (double)pi));
  return p;
}

bool check_meshes(const Deck& deck, std::string* error) {
  float x_max = 0, y_max = 0;
  if (!check_mesh("outer", deck.gdown_low, deck.gdown_high, deck.gdown_step, &x_max, error) ||
      !check_mesh("inner", deck.g2g1_low, deck.g2g1_high, deck.g2g1_step, &y_max, error))
    return false;
  // G and V grow with x (10^x and the roundings to float are monotonic): the largest x
  // decides whether every outer point is finite.
  const OuterPoint p = outer_point(x_max);
  if (!std::isfinite(p.g) || !std::isfinite(p.v)) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "the outer point x = %.9g gives Gdown/D = 10^x beyond single precision "
                  "(10^x must stay below 3.4e38: x at most about 38.53)",
                  (double)x_max);
    *error = buf;
    return false;
  }
  return true;
}

}  // namespace goe
