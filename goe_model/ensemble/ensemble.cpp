#include "ensemble.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stream.h"

namespace goe::ensemble {

double nd_scale(int nn, int alt_scale) {
  const double root = std::sqrt((double)(nn - 1));
  if (alt_scale == 0) return root / Stream::kPi;
  return root / (std::sqrt(2.0) * 0.9 * Stream::kPi);
}

std::size_t bytes_per_thread(int nn) {
  return 3 * sizeof(double) * (std::size_t)interleaved_count(nn) * (std::size_t)(nn < 1 ? 1 : nn);
}

void draw_tridiagonal(const EnsembleSpec& spec, int ix, int k, double v, double* d, double* e) {
  const int n = spec.nn;
  Stream stream(spec.seed, ix, k);
  const double s = nd_scale(n, spec.alt_scale);
  const double diagonal_scale = std::sqrt(2.0) * s;
  d[0] = 0.0;  // the SD state at the centre of the ND spectrum
  for (int i = 1; i < n; ++i) d[i] = diagonal_scale * stream.normal();
  // T(i, i+1) for the ND states i = 1..n-2 (0-based): s chi_{n-1-i}, i.e. chi_{nn-k}
  // for 1-based k = i + 1.
  for (int i = 1; i + 1 < n; ++i) e[i] = s * stream.chi(n - 1 - i);
  if (n >= 2) {
    if (spec.fixed_coupling != 0)  // |c| of nn - 1 couplings sqrt(2/pi) V each
      e[0] = std::sqrt(2.0 / Stream::kPi) * v * std::sqrt((double)(n - 1));
    else  // |c| of nn - 1 couplings N(0, V^2)
      e[0] = v * stream.chi(n - 1);
  }
  e[n - 1] = 0.0;
}

namespace {

// sign(b) |a|, as the shift formula of the QL step takes it.
inline double with_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The first m >= l at which the matrix splits: |e[m]| negligible beside its two
// diagonal neighbours (n - 1 when there is none).
int split_point(int l, int n, const double* d, const double* e) {
  int m = l;
  for (; m < n - 1; ++m) {
    const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
    if (std::fabs(e[m]) <= std::numeric_limits<double>::epsilon() * 0.5 * dd) break;
  }
  return m;
}

// One implicit QL sweep on the block l..m of one matrix, as a state that advances one
// rotation at a time, so that several independent matrices can be swept in step (their
// chains of square roots and divisions then overlap in the processor instead of each
// waiting for its own). The shift comes from the 2 x 2 block at l; the rotations run
// from the bottom (m - 1) up to l, each applied to the first row z as well (the
// eigenvector matrix starts as the identity). Each matrix sees exactly the operations
// of a sweep of its own: the results are the same bits however many are interleaved.
struct Sweep {
  int l = 0, m = 0, i = 0;
  double s = 1.0, c = 1.0, p = 0.0, g = 0.0;
  bool active = false;  // rotations left in this sweep

  void start(int l_in, int m_in, const double* d, const double* e) {
    l = l_in;
    m = m_in;
    double shift = (d[l + 1] - d[l]) / (2.0 * e[l]);
    const double r = std::hypot(shift, 1.0);
    g = d[m] - d[l] + e[l] / (shift + with_sign(r, shift));
    s = c = 1.0;
    p = 0.0;
    i = m - 1;
    active = true;
  }

  // The rotation at row i. When it vanishes (r = 0) the block deflates at once: the
  // sweep ends without its closing update and the split is searched again.
  void rotate(double* d, double* e, double* z) {
    const double f = s * e[i];
    const double b = c * e[i];
    // f and g stay of the order of the matrix norm: no overflow in the squares below
    // for any matrix the model can draw (elements far below 1e150).
    double r = std::sqrt(f * f + g * g);
    e[i + 1] = r;
    if (r == 0.0) {
      d[i + 1] -= p;
      e[m] = 0.0;
      active = false;
      return;
    }
    s = f / r;
    c = g / r;
    const double h = d[i + 1] - p;
    r = (d[i] - h) * s + 2.0 * c * b;
    p = s * r;
    d[i + 1] = h + p;
    g = c * r - b;
    const double zf = z[i + 1];
    z[i + 1] = s * z[i] + c * zf;
    z[i] = c * z[i] - s * zf;
    if (--i < l) finish(d, e);
  }

  void finish(double* d, double* e) {
    d[l] -= p;
    e[l] = g;
    e[m] = 0.0;
    active = false;
  }
};

// The QL of `lanes` independent matrices of order n swept in step (see Sweep).
template <int kMaxLanes>
bool first_row_eigen_lanes(int n, int lanes, double* const* d, double* const* e, double* const* z) {
  constexpr int kMaxSweeps = 60;  // per eigenvalue
  int top[kMaxLanes], sweeps[kMaxLanes];
  Sweep sweep[kMaxLanes];
  for (int a = 0; a < lanes; ++a) {
    for (int i = 0; i < n; ++i) z[a][i] = i == 0 ? 1.0 : 0.0;
    if (n >= 1) e[a][n - 1] = 0.0;
    top[a] = 0;  // the eigenvalue being found: d[0..top-1] are done
    sweeps[a] = 0;
  }
  for (;;) {
    int longest = 0;
    for (int a = 0; a < lanes; ++a) {
      while (top[a] < n) {
        const int m = split_point(top[a], n, d[a], e[a]);
        if (m != top[a]) {
          if (++sweeps[a] > kMaxSweeps) return false;
          sweep[a].start(top[a], m, d[a], e[a]);
          longest = std::max(longest, m - top[a]);
          break;
        }
        ++top[a];
        sweeps[a] = 0;
      }
    }
    if (longest == 0) return true;  // every lane has all its eigenvalues
    for (int t = 0; t < longest; ++t)
      for (int a = 0; a < lanes; ++a)
        if (sweep[a].active) sweep[a].rotate(d[a], e[a], z[a]);
  }
}

// Sum of x[0..n-1] with the rounding error of each addition carried along (Neumaier):
// error about one rounding of the result, so weights normalised by it sum to 1 within a
// few 1e-16 at any n.
double compensated_sum(const double* x, int n) {
  double sum = 0.0, carry = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = sum + x[i];
    if (std::fabs(sum) >= std::fabs(x[i]))
      carry += (sum - t) + x[i];
    else
      carry += (x[i] - t) + sum;
    sum = t;
  }
  return sum + carry;
}

}  // namespace

bool first_row_eigen(int n, double* d, double* e, double* z) {
  return first_row_eigen_lanes<1>(n, 1, &d, &e, &z);
}

bool first_row_eigen_interleaved(int n, int count, double* const* d, double* const* e,
                                 double* const* z) {
  return first_row_eigen_lanes<kMaxInterleaved>(n, count, d, e, z);
}

double decay_probability(const double* w, int n, double r) {
  double kept = 0.0, lost = 0.0;  // sum w q/(q + w r) and sum w^2/(q + w r)
  for (int i = 0; i < n; ++i) {
    const double q = 1.0 - w[i];
    const double t = w[i] / (q + w[i] * r);
    kept += q * t;
    lost += w[i] * t;
  }
  lost *= r;
  return kept <= lost ? kept : 1.0 - lost;
}

EnsembleSampler::EnsembleSampler(const EnsembleSpec& spec)
    : spec_(spec), lanes_(interleaved_count(spec.nn)) {
  for (int a = 0; a < lanes_; ++a) {
    d_[a].resize(spec.nn);
    e_[a].resize(spec.nn);
    z_[a].resize(spec.nn);
  }
}

bool EnsembleSampler::solve(int ix, int k0, int count, double v) {
  const int n = spec_.nn;
  double* d[kMaxInterleaved] = {};
  double* e[kMaxInterleaved] = {};
  double* z[kMaxInterleaved] = {};
  for (int a = 0; a < count; ++a) {
    d[a] = d_[a].data();
    e[a] = e_[a].data();
    z[a] = z_[a].data();
    draw_tridiagonal(spec_, ix, k0 + a, v, d[a], e[a]);
  }
  if (!first_row_eigen_interleaved(n, count, d, e, z)) return false;
  for (int a = 0; a < count; ++a) {
    double* w = z[a];
    for (int i = 0; i < n; ++i) w[i] = w[i] * w[i];
    // The rotations keep sum z^2 = 1 only within their rounding (about n 1e-16 at
    // worst); normalising makes the weights a probability distribution to double
    // precision.
    const double total = compensated_sum(w, n);
    for (int i = 0; i < n; ++i) w[i] /= total;
  }
  return true;
}

bool EnsembleSampler::weights(int ix, int k, double v, double* w) {
  if (!solve(ix, k, 1, v)) return false;
  std::copy(z_[0].begin(), z_[0].end(), w);
  return true;
}

bool EnsembleSampler::decay_probabilities(int ix, int k, double v, const double* r, int ny,
                                          double* p) {
  return decay_probabilities_group(ix, k, 1, v, r, ny, p);
}

bool EnsembleSampler::decay_probabilities_group(int ix, int k0, int count, double v,
                                                const double* r, int ny, double* p) {
  if (count < 1 || count > lanes_ || !solve(ix, k0, count, v)) return false;
  for (int a = 0; a < count; ++a)
    for (int j = 0; j < ny; ++j)
      p[(std::size_t)a * ny + j] = decay_probability(z_[a].data(), spec_.nn, r[j]);
  return true;
}

bool decay_probabilities_block(const EnsembleSpec& spec, int ix, double v, int lo, int hi,
                               const double* r, int ny, double* p) {
  const int lanes = interleaved_count(spec.nn);
  const int groups = hi > lo ? (hi - lo + lanes - 1) / lanes : 0;
  bool ok = true;
#pragma omp parallel
  {
    EnsembleSampler sampler(spec);
    bool mine = true;
    // Each realisation is a function of (seed, ix, k) alone, and the same bits whether
    // swept alone or in a group, and writes its own row: the schedule and the grouping
    // decide only who computes it, never a bit of the result.
#pragma omp for schedule(dynamic, 1)
    for (int g = 0; g < groups; ++g) {
      const int k0 = lo + g * lanes;
      const int count = std::min(lanes, hi - k0);
      if (!sampler.decay_probabilities_group(ix, k0, count, v, r, ny,
                                             p + (std::size_t)(k0 - lo) * ny))
        mine = false;
    }
    if (!mine) {
#pragma omp atomic write
      ok = false;
    }
  }
  return ok;
}

void moments_of_block(const double* p, int nstep, int ny, double* mean, double* var, double* sem) {
  for (int j = 0; j < ny; ++j) {
    double sum = 0.0;
    for (int k = 0; k < nstep; ++k) sum += p[(std::size_t)k * ny + j];
    const double m = sum / (double)nstep;
    double squares = 0.0;
    for (int k = 0; k < nstep; ++k) {
      const double dev = p[(std::size_t)k * ny + j] - m;
      squares += dev * dev;
    }
    mean[j] = m;
    var[j] = squares / (double)nstep;
    sem[j] = nstep < 2 ? std::numeric_limits<double>::quiet_NaN()
                       : std::sqrt(squares / ((double)nstep * (double)(nstep - 1)));
  }
}

bool point_moments(const EnsembleSpec& spec, int ix, double v, int nstep, const double* r, int ny,
                   double* mean, double* var, double* sem) {
  std::vector<double> p((std::size_t)nstep * ny);
  if (!decay_probabilities_block(spec, ix, v, 0, nstep, r, ny, p.data())) return false;
  moments_of_block(p.data(), nstep, ny, mean, var, sem);
  return true;
}

}  // namespace goe::ensemble
