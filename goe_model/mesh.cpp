#include "mesh.h"

#include <climits>
#include <cmath>

namespace goe {

namespace {

// Truncation toward zero of a finite or infinite double, kept inside int.
int truncate_count(double v) {
  if (std::isnan(v)) return 0;
  if (v >= (double)INT_MAX) return INT_MAX;
  if (v <= (double)INT_MIN) return INT_MIN;
  return (int)v;
}

}  // namespace

int mesh_count(float low, float high, float step) {
  const double margin = (double)1e-6f;  // 9.99999997e-7
  int n = truncate_count((((double)high + margin) - (double)low + (double)step) / (double)step);
  return n > 0 ? n : 0;
}

int mesh_check(float low, float high, float step) {
  return truncate_count(((double)high - (double)low) / (double)step + 1.5);
}

}  // namespace goe
