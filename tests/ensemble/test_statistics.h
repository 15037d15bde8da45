// Statistics of the ensemble tests: Kolmogorov-Smirnov two-sample p-value, the upper
// tail of chi^2, and LAPACK's dense symmetric eigensolver as the reference.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* w, double* work, const int* lwork, int* info);

namespace goe::ensemble {

// Asymptotic p-value of the two-sample KS statistic (Kolmogorov's series with the
// effective size n m/(n + m) and Stephens' small-sample correction).
inline double ks_two_sample_p(std::vector<double> a, std::vector<double> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::size_t i = 0, j = 0;
  double dmax = 0;
  while (i < a.size() && j < b.size()) {
    const double x = std::min(a[i], b[j]);
    while (i < a.size() && a[i] <= x) ++i;
    while (j < b.size() && b[j] <= x) ++j;
    dmax = std::max(dmax, std::fabs((double)i / a.size() - (double)j / b.size()));
  }
  const double ne = (double)a.size() * b.size() / (a.size() + b.size());
  const double lambda = (std::sqrt(ne) + 0.12 + 0.11 / std::sqrt(ne)) * dmax;
  double p = 0, sign = 1;
  for (int k = 1; k <= 100; ++k, sign = -sign)
    p += 2 * sign * std::exp(-2 * k * k * lambda * lambda);
  return std::min(1.0, std::max(0.0, p));
}

// P(chi^2_k > c) by the Wilson-Hilferty cube-root normal approximation: within a few
// per cent of the tail probability for k >= 10 down to 1e-6, enough to judge p > 1e-3.
inline double chi2_upper_p(double c, int k) {
  const double h = 2.0 / (9.0 * k);
  const double z = (std::cbrt(c / k) - (1.0 - h)) / std::sqrt(h);
  return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// Eigenvalues (ascending) and squared first components of the eigenvectors of the
// dense symmetric matrix a (n x n, column-major; destroyed), by LAPACK dsyev.
inline bool dense_first_row(int n, std::vector<double>& a, std::vector<double>& eig,
                            std::vector<double>& w) {
  eig.assign(n, 0.0);
  int info = 0, lwork = -1;
  double query = 0;
  dsyev_("V", "U", &n, a.data(), &n, eig.data(), &query, &lwork, &info);
  lwork = (int)query;
  std::vector<double> work(lwork);
  dsyev_("V", "U", &n, a.data(), &n, eig.data(), work.data(), &lwork, &info);
  w.assign(n, 0.0);
  for (int i = 0; i < n; ++i) w[i] = a[(std::size_t)i * n] * a[(std::size_t)i * n];
  return info == 0;
}

}  // namespace goe::ensemble
