// Time per realisation of goe_pout's diagonalisation on one thread, and, when built
// with OpenBLAS, of the library route a physicist would write for the same job: the
// same draws, LAPACK ssytrd (UPLO = 'L') and sstedc, keeping row 1 of the eigenvectors.
//
//   goe_solver_timing nn [realisations [rounds]]
//
// Times are the thread's processor time. Every round times the realisations with
// goe_pout's kernels (draw, Householder reduction with the accumulation of row 1 of Q,
// QL iteration in vector lanes), then with the library; the best round of each counts
// (the machine may be shared: the best round is the one least disturbed). Prints one
// line: nn, ms per realisation of each, their ratio, and goe_pout's ms per realisation
// in its stages: the draws, the reduction with the accumulation of row 1 of Q, and the
// QL lanes.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "fast_draw.h"
#include "fast_ql_lanes.h"
#include "fast_solver.h"

#if defined(GOE_BENCH_LAPACK)
extern "C" {
void ssytrd_(const char* uplo, const int* n, float* a, const int* lda, float* d, float* e,
             float* tau, float* work, const int* lwork, int* info);
void sstedc_(const char* compz, const int* n, float* d, float* e, float* z, const int* ldz,
             float* work, const int* lwork, int* iwork, const int* liwork, int* info);
void openblas_set_num_threads(int threads);
}
#endif

namespace {

// The processor time of this thread, in ms: on a shared machine it leaves out the
// time the thread waited for a core (wall-clock time would not).
double thread_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// The switches of the example deck: rule G draws, drawn couplings.
goe::Contr deck_switches() {
  goe::Contr c;
  c.gauss_draw = 1;
  return c;
}

constexpr float kCoupling = 0.3f;  // V of a mid-range outer point
constexpr uint32_t kStart = 123457u;

// ms per realisation of goe_pout's route and of its three stages.
struct GoeTimes {
  double total = 1e300;
  double draw = 0.0;    // fast_setmat
  double reduce = 0.0;  // fast_tred2: the reduction and the accumulation of row 1 of Q
  double ql = 0.0;      // the QL iteration in vector lanes
};

// goe_pout's route: every realisation drawn and reduced, then all iterated in lanes.
// *check receives the sum of the SD weights (1 per realisation up to rounding), so
// that the work cannot be optimised away.
GoeTimes time_goe(int nn, int count, double* check) {
  const int ld = goe::fast_ld(nn);
  goe::FastWork work(nn);
  const int row = ld + 32;
  std::vector<float> d((size_t)count * row), e((size_t)count * row), z((size_t)count * row);
  std::vector<float*> dp(count), ep(count), zp(count);
  std::vector<int> held(count);
  const goe::Contr c = deck_switches();
  GoeTimes t;
  const double t0 = thread_ms();
  uint32_t state = kStart;
  for (int r = 0; r < count; ++r) {
    dp[r] = &d[(size_t)r * row];
    ep[r] = &e[(size_t)r * row];
    zp[r] = &z[(size_t)r * row];
    const double a = thread_ms();
    goe::fast_setmat(nn, work.w(), ld, kCoupling, 1.0f, c, &state, work.scratch());
    const double b = thread_ms();
    goe::fast_tred2(nn, work.w(), ld, dp[r], ep[r], work.vec(2), work.scratch());
    t.draw += b - a;
    t.reduce += thread_ms() - b;
    for (int i = 0; i < nn; ++i) zp[r][i] = work.w()[i];
  }
  const double q0 = thread_ms();
  goe::tqli_row1_many(nn, count, dp.data(), ep.data(), zp.data(), held.data(),
                      goe::OperatorPause().sweep_limit);
  const double q1 = thread_ms();
  t.total = (q1 - t0) / count;
  t.draw /= count;
  t.reduce /= count;
  t.ql = (q1 - q0) / count;
  double sum = 0.0;
  for (int r = 0; r < count; ++r) {
    if (held[r] != 0) std::exit((std::fprintf(stderr, "QL held at %d\n", held[r]), 1));
    for (int i = 0; i < nn; ++i) sum += (double)zp[r][i] * zp[r][i];
  }
  *check = sum;
  return t;
}

#if defined(GOE_BENCH_LAPACK)
// The library route on the same draws: tridiagonal form by ssytrd (lower triangle; its
// Q leaves row 1 alone, so row 1 of the eigenvectors is row 1 of those of T), then
// divide and conquer on T with the eigenvectors of T, of which row 1 is kept.
double time_library(int nn, int count, double* check) {
  const int ld = goe::fast_ld(nn);
  goe::FastWork work(nn);
  std::vector<float> d(nn), e(nn), tau(nn), z((size_t)nn * nn), row1((size_t)count * nn);
  int info = 0, lwork = -1, liwork = -1, iwork_size = 0;
  float query = 0.0f;
  ssytrd_("L", &nn, work.w(), &ld, d.data(), e.data(), tau.data(), &query, &lwork, &info);
  std::vector<float> wtrd((size_t)query + 1);
  const int lwork_trd = (int)wtrd.size();
  sstedc_("I", &nn, d.data(), e.data(), z.data(), &nn, &query, &lwork, &iwork_size, &liwork, &info);
  std::vector<float> wdc((size_t)query + 1);
  std::vector<int> iwdc(iwork_size + 1);
  const int lwork_dc = (int)wdc.size(), liwork_dc = (int)iwdc.size();
  const goe::Contr c = deck_switches();
  const double t0 = thread_ms();
  uint32_t state = kStart;
  for (int r = 0; r < count; ++r) {
    goe::fast_setmat(nn, work.w(), ld, kCoupling, 1.0f, c, &state, work.scratch());
    ssytrd_("L", &nn, work.w(), &ld, d.data(), e.data(), tau.data(), wtrd.data(), &lwork_trd,
            &info);
    if (info != 0) std::exit((std::fprintf(stderr, "ssytrd failed: %d\n", info), 1));
    sstedc_("I", &nn, d.data(), e.data(), z.data(), &nn, wdc.data(), &lwork_dc, iwdc.data(),
            &liwork_dc, &info);
    if (info != 0) std::exit((std::fprintf(stderr, "sstedc failed: %d\n", info), 1));
    for (int k = 0; k < nn; ++k) row1[(size_t)r * nn + k] = z[(size_t)k * nn];
  }
  const double ms = (thread_ms() - t0) / count;
  double sum = 0.0;
  for (float x : row1) sum += (double)x * x;
  *check = sum;
  return ms;
}
#endif

// nn, goe_pout's ms, the library's (or "-"), their ratio, then goe_pout's stages.
void print_line(int nn, const GoeTimes& t, double library_ms) {
  if (library_ms > 0.0)
    std::printf("%5d %10.3f %10.3f %7.2f", nn, t.total, library_ms, t.total / library_ms);
  else
    std::printf("%5d %10.3f %10s %7s", nn, t.total, "-", "-");
  std::printf("   %8.3f %8.3f %8.3f\n", t.draw, t.reduce, t.ql);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: goe_solver_timing nn [realisations [rounds]]\n");
    return 2;
  }
  const int nn = std::atoi(argv[1]);
  const int count = argc > 2 ? std::atoi(argv[2]) : 32;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  // A fourth argument "goe" leaves the library out (for profiling goe_pout's kernels).
  const bool library = !(argc > 4 && std::string(argv[4]) == "goe");
  if (nn < 2 || nn > goe::NMAX || count < 1 || rounds < 1) {
    std::fprintf(stderr, "goe_solver_timing: nn in 2..%d, realisations and rounds >= 1\n",
                 goe::NMAX);
    return 2;
  }
  GoeTimes best;
  double check_goe = 0.0;
#if defined(GOE_BENCH_LAPACK)
  double best_lib = 1e300, check_lib = 0.0;
  openblas_set_num_threads(1);
#endif
  for (int k = 0; k < rounds; ++k) {
    const GoeTimes t = time_goe(nn, count, &check_goe);
    if (t.total < best.total) best = t;
#if defined(GOE_BENCH_LAPACK)
    if (library) {
      const double tl = time_library(nn, count, &check_lib);
      if (tl < best_lib) best_lib = tl;
    }
#endif
  }
  // Each realisation's SD weights sum to 1 (up to rounding).
  if (check_goe < 0.99 * count || check_goe > 1.01 * count) {
    std::fprintf(stderr, "goe_solver_timing: SD weights sum to %g over %d realisations\n",
                 check_goe, count);
    return 1;
  }
#if defined(GOE_BENCH_LAPACK)
  if (!library) {
    print_line(nn, best, -1.0);
    return 0;
  }
  if (check_lib < 0.99 * count || check_lib > 1.01 * count) {
    std::fprintf(stderr, "goe_solver_timing: library SD weights sum to %g\n", check_lib);
    return 1;
  }
  print_line(nn, best, best_lib);
#else
  (void)library;
  print_line(nn, best, -1.0);
#endif
  return 0;
}
