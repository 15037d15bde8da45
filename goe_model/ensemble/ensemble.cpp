#include "ensemble.h"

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
  // d, e and z of the solver; the weights are formed in z.
  return 3 * sizeof(double) * (std::size_t)(nn < 1 ? 1 : nn);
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

// One implicit QL sweep on the block l..m with the shift from the 2 x 2 block at l,
// rotations from the bottom (m - 1) up to l, each applied to the first row z as well
// (the eigenvector matrix starts as the identity). Returns false when a rotation
// underflowed to r = 0 and deflated the block at once (the caller then sweeps again).
bool ql_sweep(int l, int m, double* d, double* e, double* z) {
  double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
  double r = std::hypot(g, 1.0);
  g = d[m] - d[l] + e[l] / (g + with_sign(r, g));
  double s = 1.0, c = 1.0, p = 0.0;
  for (int i = m - 1; i >= l; --i) {
    const double f = s * e[i];
    const double b = c * e[i];
    // f and g stay of the order of the matrix norm: no overflow in the squares below
    // for any matrix the model can draw (elements far below 1e150).
    r = std::sqrt(f * f + g * g);
    e[i + 1] = r;
    if (r == 0.0) {  // the rotation vanished: deflate and start again from the split
      d[i + 1] -= p;
      e[m] = 0.0;
      return false;
    }
    s = f / r;
    c = g / r;
    g = d[i + 1] - p;
    r = (d[i] - g) * s + 2.0 * c * b;
    p = s * r;
    d[i + 1] = g + p;
    g = c * r - b;
    const double zf = z[i + 1];
    z[i + 1] = s * z[i] + c * zf;
    z[i] = c * z[i] - s * zf;
  }
  d[l] -= p;
  e[l] = g;
  e[m] = 0.0;
  return true;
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
  for (int i = 0; i < n; ++i) z[i] = i == 0 ? 1.0 : 0.0;
  if (n >= 1) e[n - 1] = 0.0;
  constexpr int kMaxSweeps = 60;
  for (int l = 0; l < n; ++l) {
    int sweeps = 0;
    for (;;) {
      const int m = split_point(l, n, d, e);
      if (m == l) break;
      if (++sweeps > kMaxSweeps) return false;
      ql_sweep(l, m, d, e, z);
    }
  }
  return true;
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
    : spec_(spec), d_(spec.nn), e_(spec.nn), z_(spec.nn) {}

bool EnsembleSampler::weights(int ix, int k, double v, double* w) {
  const int n = spec_.nn;
  draw_tridiagonal(spec_, ix, k, v, d_.data(), e_.data());
  if (!first_row_eigen(n, d_.data(), e_.data(), z_.data())) return false;
  for (int i = 0; i < n; ++i) w[i] = z_[i] * z_[i];
  // The rotations keep sum z^2 = 1 only within their rounding (about sqrt(n^2) 1e-16);
  // normalising makes the weights a probability distribution to double precision.
  const double total = compensated_sum(w, n);
  for (int i = 0; i < n; ++i) w[i] /= total;
  return true;
}

bool EnsembleSampler::decay_probabilities(int ix, int k, double v, const double* r, int ny,
                                          double* p) {
  // The weights go to z_ (free once the solver is done): no extra array.
  if (!weights(ix, k, v, z_.data())) return false;
  for (int j = 0; j < ny; ++j) p[j] = decay_probability(z_.data(), spec_.nn, r[j]);
  return true;
}

bool decay_probabilities_block(const EnsembleSpec& spec, int ix, double v, int lo, int hi,
                               const double* r, int ny, double* p) {
  bool ok = true;
#pragma omp parallel
  {
    EnsembleSampler sampler(spec);
    bool mine = true;
    // Each realisation is a function of (seed, ix, k) alone and writes its own row:
    // the schedule decides only who computes it, never a bit of the result.
#pragma omp for schedule(dynamic, 1)
    for (int k = lo; k < hi; ++k)
      if (!sampler.decay_probabilities(ix, k, v, r, ny, p + (std::size_t)(k - lo) * ny))
        mine = false;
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
