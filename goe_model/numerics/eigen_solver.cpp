#include "eigen_solver.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "hamiltonian.h"
#include "ql_sweep.h"

namespace goe {

bool ask_operator() {
  std::fprintf(stderr, "too many iterations\n");
  std::fflush(stderr);
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) {
    // Batch run: wait, stopped, for SIGCONT (resume) or a terminating signal.
    std::fflush(nullptr);
    std::raise(SIGSTOP);
    return true;
  }
  std::fprintf(tty, "Continue the sweeps? (empty line or \"go\" resumes, anything else stops) ");
  std::fflush(tty);
  char line[256] = {};
  bool resume = false;
  if (std::fgets(line, sizeof line, tty)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    resume = line[0] == '\0' || std::strcmp(line, "go") == 0;
  }
  std::fclose(tty);
  return resume;
}

namespace {

// Element a(i, j), indices from 1.
inline float& el(float* a, int i, int j) { return a[at(i, j)]; }

// Row i of the reduction (i >= 3, l = i - 1 > 1): Householder vector scaled by `scale`
// into row i, its image p/h into e(1..l), the rank-two update of the leading l x l block.
// Returns h (0 when the row is already zero off the diagonal).
float reduce_row(float* a, int i, float* e) {
  const int l = i - 1;
  float h = 0.0f;
  float scale = 0.0f;
  for (int k = 1; k <= l; ++k) scale = scale + std::fabs(el(a, i, k));
  if (scale == 0.0f) {
    e[i - 1] = el(a, i, l);
    return h;
  }
  for (int k = 1; k <= l; ++k) {
    el(a, i, k) = el(a, i, k) / scale;
    h = h + el(a, i, k) * el(a, i, k);
  }
  float f = el(a, i, l);
  float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
  e[i - 1] = scale * g;
  h = h - f * g;
  el(a, i, l) = f - g;
  f = 0.0f;
  for (int j = 1; j <= l; ++j) {
    el(a, j, i) = el(a, i, j) / h;
    g = 0.0f;
    for (int k = 1; k <= j; ++k) g = g + el(a, j, k) * el(a, i, k);
    for (int k = j + 1; k <= l; ++k) g = g + el(a, k, j) * el(a, i, k);
    e[j - 1] = g / h;
    f = f + e[j - 1] * el(a, i, j);
  }
  const float hh = f / (h + h);
  for (int j = 1; j <= l; ++j) {
    f = el(a, i, j);
    g = e[j - 1] - hh * f;
    e[j - 1] = g;
    for (int k = 1; k <= j; ++k) el(a, j, k) = el(a, j, k) - f * e[k - 1] - g * el(a, i, k);
  }
  return h;
}

// The rotation of columns i and i + 1 of a, rows 1..n (ql_sweep.h).
struct RotateColumns {
  float* a;
  int n;
  void operator()(int i, float s, float c) const {
    float* col_i = a + at(1, i);
    float* col_i1 = a + at(1, i + 1);
    for (int k = 0; k < n; ++k) {
      const float f = col_i1[k];
      col_i1[k] = s * col_i[k] + c * f;
      col_i[k] = c * col_i[k] - s * f;
    }
  }
};

}  // namespace

void tred2(float* a, int n, float* d, float* e) {
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    float h = 0.0f;
    if (l > 1)
      h = reduce_row(a, i, e);
    else
      e[i - 1] = el(a, i, l);
    d[i - 1] = h;
  }
  d[0] = 0.0f;
  e[0] = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (d[i - 1] != 0.0f) {
      for (int j = 1; j <= l; ++j) {
        float g = 0.0f;
        for (int k = 1; k <= l; ++k) g = g + el(a, i, k) * el(a, k, j);
        for (int k = 1; k <= l; ++k) el(a, k, j) = el(a, k, j) - g * el(a, k, i);
      }
    }
    d[i - 1] = el(a, i, i);
    el(a, i, i) = 1.0f;
    for (int j = 1; j <= l; ++j) {
      el(a, i, j) = 0.0f;
      el(a, j, i) = 0.0f;
    }
  }
}

QlStatus tqli(float* d, float* e, int n, float* a, const OperatorPause& pause) {
  if (n <= 1) return QlStatus::done;
  for (int i = 2; i <= n; ++i) e[i - 2] = e[i - 1];
  e[n - 1] = 0.0f;
  const int end = ql_iterate(d, e, n, 1, 0, pause.sweep_limit, &pause.ask, RotateColumns{a, n});
  return end == kQlDeclined ? QlStatus::declined : QlStatus::done;
}

}  // namespace goe
