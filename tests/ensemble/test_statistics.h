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

// The quadratic form d^T C^-1 d for a difference d of mean vectors (n of them) whose
// covariance is C (n x n, row-major, symmetric positive definite): C = L L^T by Cholesky,
// then L u = d and the form is |u|^2. When d has mean 0 and covariance C it is ~ chi^2_n
// (Hotelling's T^2 for large samples).
inline double inverse_quadratic_form(std::vector<double> c, std::vector<double> d) {
  const int n = (int)d.size();
  for (int j = 0; j < n; ++j) {  // c = L L^T in place (lower triangle)
    for (int k = 0; k < j; ++k) c[j * n + j] -= c[j * n + k] * c[j * n + k];
    c[j * n + j] = std::sqrt(c[j * n + j]);
    for (int i = j + 1; i < n; ++i) {
      for (int k = 0; k < j; ++k) c[i * n + j] -= c[i * n + k] * c[j * n + k];
      c[i * n + j] /= c[j * n + j];
    }
  }
  double t2 = 0;
  for (int i = 0; i < n; ++i) {  // solve L u = d: the form is |u|^2
    for (int k = 0; k < i; ++k) d[i] -= c[i * n + k] * d[k];
    d[i] /= c[i * n + i];
    t2 += d[i] * d[i];
  }
  return t2;
}

// The mean over the n = p.size()/ny realisations of p[k ny + j] and the covariance of
// that mean, C_ij/n with C the sample covariance (divisor n - 1), row-major ny x ny.
inline void mean_and_its_covariance(const std::vector<double>& p, int ny, std::vector<double>* mean,
                                    std::vector<double>* cov) {
  const int n = (int)p.size() / ny;
  mean->assign(ny, 0.0);
  cov->assign((std::size_t)ny * ny, 0.0);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < ny; ++j) (*mean)[j] += p[(std::size_t)k * ny + j] / n;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < ny; ++i)
      for (int j = 0; j < ny; ++j)
        (*cov)[i * ny + j] += (p[(std::size_t)k * ny + i] - (*mean)[i]) *
                              (p[(std::size_t)k * ny + j] - (*mean)[j]) / ((double)n * (n - 1));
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
