#include "ensemble.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "stream.h"

namespace goe::ensemble {

double nd_scale(int nn, int alt_scale) {
  const double root = std::sqrt((double)(nn - 1));
  if (alt_scale == 0) return root / Stream::kPi;
  return root / (std::sqrt(2.0) * 0.9 * Stream::kPi);
}

int interleaved_count(int nn) {
  int lanes = kMaxInterleaved;
  while (lanes > 1 && QlGroup::bytes(nn < 1 ? 1 : nn, lanes) > kGroupBytes) lanes /= 2;
  return lanes;
}

std::size_t bytes_per_thread(int nn) {
  const int n = nn < 1 ? 1 : nn;
  return QlGroup::bytes(n, interleaved_count(n));
}

namespace {

// draw_tridiagonal into d[i stride], e[i stride].
void draw_strided(const EnsembleSetup& setup, int ix, int k, double v, double* d, double* e,
                  std::size_t stride) {
  const int n = setup.nn;
  Stream stream(setup.seed, ix, k);
  const double s = nd_scale(n, setup.alt_scale);
  const double diagonal_scale = std::sqrt(2.0) * s;
  d[0] = 0.0;  // the SD state at the centre of the ND spectrum
  for (int i = 1; i < n; ++i) d[i * stride] = diagonal_scale * stream.normal();
  // T(i, i+1) for the ND states i = 1..n-2 (0-based): s chi_{n-1-i}, i.e. chi_{nn-k}
  // for 1-based k = i + 1.
  for (int i = 1; i + 1 < n; ++i) e[i * stride] = s * stream.chi(n - 1 - i);
  if (n >= 2) {
    if (setup.fixed_coupling != 0)  // |c| of nn - 1 couplings sqrt(2/pi) V each
      e[0] = std::sqrt(2.0 / Stream::kPi) * v * std::sqrt((double)(n - 1));
    else  // |c| of nn - 1 couplings N(0, V^2)
      e[0] = v * stream.chi(n - 1);
  }
  e[(n - 1) * stride] = 0.0;
}

}  // namespace

void draw_tridiagonal(const EnsembleSetup& setup, int ix, int k, double v, double* d, double* e) {
  draw_strided(setup, ix, k, v, d, e, 1);
}

namespace {

// Sum of x[0..n-1] with the rounding error of each addition carried along (Neumaier):
// error about one rounding of the result, so weights normalised by it sum to 1 within a
// few 1e-16 at any n.
// x[i stride], i = 0..n-1.
double compensated_sum(const double* x, std::size_t stride, int n) {
  double sum = 0.0, carry = 0.0;
  for (int i = 0; i < n; ++i) {
    const double xi = x[i * stride];
    const double t = sum + xi;
    if (std::fabs(sum) >= std::fabs(xi))
      carry += (sum - t) + xi;
    else
      carry += (xi - t) + sum;
    sum = t;
  }
  return sum + carry;
}

// decay_probability of the weights w[i stride], i = 0..n-1.
double decay_probability_strided(const double* w, std::size_t stride, int n, double r) {
  double kept = 0.0, lost = 0.0;  // sum w q/(q + w r) and sum w^2/(q + w r)
  for (int i = 0; i < n; ++i) {
    const double wi = w[i * stride];
    const double q = 1.0 - wi;
    const double t = wi / (q + wi * r);
    kept += q * t;
    lost += wi * t;
  }
  lost *= r;
  return kept <= lost ? kept : 1.0 - lost;
}

}  // namespace

bool first_row_eigen_interleaved(int n, int count, double* const* d, double* const* e,
                                 double* const* z, LanePath path) {
  if (n < 1 || count < 1 || count > kMaxInterleaved) return false;
  QlGroup group(n, count);
  for (int a = 0; a < count; ++a)
    for (int i = 0; i < n; ++i) {
      group.d(i, a) = d[a][i];
      group.e(i, a) = e[a][i];
    }
  if (!group.solve(count, path)) return false;
  for (int a = 0; a < count; ++a)
    for (int i = 0; i < n; ++i) {
      d[a][i] = group.d(i, a);
      e[a][i] = group.e(i, a);
      z[a][i] = group.z(i, a);
    }
  return true;
}

bool first_row_eigen(int n, double* d, double* e, double* z) {
  return first_row_eigen_interleaved(n, 1, &d, &e, &z);
}

double decay_probability(const double* w, int n, double r) {
  return decay_probability_strided(w, 1, n, r);
}

EnsembleSampler::EnsembleSampler(const EnsembleSetup& setup)
    : setup_(setup),
      lanes_(interleaved_count(setup.nn)),
      group_(setup.nn < 1 ? 1 : setup.nn, lanes_) {}

bool EnsembleSampler::solve(int ix, int k0, int count, double v) {
  for (int a = 0; a < count; ++a)
    draw_strided(setup_, ix, k0 + a, v, &group_.d(0, a), &group_.e(0, a),
                 &group_.d(1, 0) - &group_.d(0, 0));
  return group_.solve(count);
}

void EnsembleSampler::lane_weights(int a) {
  const int n = setup_.nn;
  double* const w = &group_.z(0, a);
  const std::size_t stride = weight_stride();
  for (int i = 0; i < n; ++i) w[i * stride] *= w[i * stride];
  // The rotations keep sum z^2 = 1 only within their rounding (about n 1e-16 at
  // worst); normalising makes the weights a probability distribution to double
  // precision.
  const double total = compensated_sum(w, stride, n);
  for (int i = 0; i < n; ++i) w[i * stride] /= total;
}

bool EnsembleSampler::weights(int ix, int k, double v, double* w) {
  if (!solve(ix, k, 1, v)) return false;
  lane_weights(0);
  for (int i = 0; i < setup_.nn; ++i) w[i] = group_.z(i, 0);
  return true;
}

bool EnsembleSampler::decay_probabilities(int ix, int k, double v, const double* r, int ny,
                                          double* p) {
  return decay_probabilities_group(ix, k, 1, v, r, ny, p);
}

bool EnsembleSampler::decay_probabilities_group(int ix, int k0, int count, double v,
                                                const double* r, int ny, double* p) {
  if (count < 1 || count > lanes_ || !solve(ix, k0, count, v)) return false;
  for (int a = 0; a < count; ++a) lane_weights(a);
  // The sums of decay_probability, all lanes at once in SIMD vectors.
  DecayArgs args;
  args.w = &group_.z(0, 0);
  args.stride = weight_stride();
  args.lanes = QlGroup::stride(lanes_);
  args.n = setup_.nn;
  args.used = count;
  args.ny = ny;
  args.r = r;
  args.p = p;
  decay_lanes(args);
  return true;
}

bool decay_probabilities_block(const EnsembleSetup& setup, int ix, double v, int lo, int hi,
                               const double* r, int ny, double* p) {
  // Groups of equal size (the last one smaller by at most one group's rounding), at
  // most the sampler's lanes each: e.g. 100 realisations as 4 x 25, not 3 x 32 + 4,
  // so that the threads' shares stay even.
  const int lanes = interleaved_count(setup.nn);
  const int total = hi > lo ? hi - lo : 0;
  const int groups = (total + lanes - 1) / lanes;
  const int chunk = groups > 0 ? (total + groups - 1) / groups : 0;
  bool ok = true;
  bool out_of_memory = false;
#pragma omp parallel
  {
    // An allocation that fails in a thread may not leave the region (the runtime would
    // end the process): the thread drops out of the work and the failure is thrown after.
    std::unique_ptr<EnsembleSampler> sampler;
    try {
      sampler = std::make_unique<EnsembleSampler>(setup);
    } catch (const std::bad_alloc&) {
#pragma omp atomic write
      out_of_memory = true;
    }
    bool mine = true;
    // Each realisation is a function of (seed, ix, k) alone, and the same bits whether
    // swept alone or in a group, and writes its own row: the schedule and the grouping
    // decide only who computes it, never a bit of the result.
#pragma omp for schedule(dynamic, 1)
    for (int g = 0; g < groups; ++g) {
      const int k0 = lo + g * chunk;
      const int count = std::min(chunk, hi - k0);
      if (!sampler || count <= 0) continue;
      try {
        if (!sampler->decay_probabilities_group(ix, k0, count, v, r, ny,
                                                p + (std::size_t)(k0 - lo) * ny))
          mine = false;
      } catch (const std::bad_alloc&) {
#pragma omp atomic write
        out_of_memory = true;
      }
    }
    if (!mine) {
#pragma omp atomic write
      ok = false;
    }
  }
  if (out_of_memory) throw std::bad_alloc();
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

bool point_moments(const EnsembleSetup& setup, int ix, double v, int nstep, const double* r, int ny,
                   double* mean, double* var, double* sem) {
  std::vector<double> p((std::size_t)nstep * ny);
  if (!decay_probabilities_block(setup, ix, v, 0, nstep, r, ny, p.data())) return false;
  moments_of_block(p.data(), nstep, ny, mean, var, sem);
  return true;
}

}  // namespace goe::ensemble
