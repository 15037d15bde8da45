// Physics formulae of the EM-width calculator. The operation order of every product is
// kept as written: the table values depend on each rounding step.
#include <cmath>
#include <cstdio>

#include "emwidth.h"

namespace emwidth {

Physics::Physics(const EmWidthConfig& cfg)
    : cfg_(cfg), a_nd_(cfg.A / cfg.den), a_sd_(cfg.A / cfg.den_SD) {}

double Physics::quadrupole(double eps, double gamma, int number, FILE* check) const {
  const int A = cfg_.A, Z = cfg_.Z;
  double R = 1.26 * std::pow(A, 0.333);          // nuclear radius, fm (exponent 0.333)
  double factor = 4.0 / (5.0 * std::sqrt(2.0));  // 0.5656854...
  double beta = 1.057 * eps;                     // beta_2 from epsilon
  double angle = (gamma + 30) * kPi / 180;       // radians, with pi = 3.1415927
  double Q = (Z * factor) * std::pow(R, 2) * beta * std::cos(angle);
  if (check) {
    std::fprintf(check, "\n minimo numero: %d \n", number);
    std::fprintf(check, "gamma: %f  angle: %f coseno:%f \n", gamma, angle, std::cos(angle));
    std::fprintf(check, "R: %f factor:%f eps: %f beta: %f cos:%f \n", R,
                 Z * factor * std::pow(R, 2), eps, beta, std::cos(angle));
    std::fprintf(check, "quadrupole %f \n", Q);
    std::fprintf(check, "-------------\n");
  }
  return Q;
}

double Physics::level_density(double U, double param) const {
  double rho;
  if (U == 0.0) {
    rho = 1.0;  // the yrast state itself
  } else {
    double num = (std::sqrt(kPi) / 48) * std::exp(2 * std::sqrt(param * U));
    double denom = std::pow(param, 0.25) * std::pow(U, 1.25);
    rho = num / denom;
  }
  std::printf("en %f  a %f  lev  %f \n", U, param, rho);
  return rho;
}

double Physics::E_2(double egamma, double Q) {
  if (egamma < 0) return 0.0;  // ND state at I lies below its state at I-2: no transition
  return std::pow(egamma, 5) * (std::pow(Q, 2) * 3e-14);
}

double Physics::E_1(double U) const {
  const int A = cfg_.A, Z = cfg_.Z;
  double k = (A - Z) * 3.45e-12 * Z;  // N Z times the strength constant, N = A - Z as int
  k = std::pow(A, 0.333) * k;
  return std::sqrt(std::pow(U, 5) / std::pow(a_nd_, 5)) * k;  // T^5 with T = sqrt(U/a)
}

double Physics::energy_spin(double I) const { return (cfg_.slope * I + cfg_.off) / 1000; }

}  // namespace emwidth
