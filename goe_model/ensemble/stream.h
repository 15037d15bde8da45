// The counter-based random stream of the ensemble engine: Philox4x32-10 (Random123),
// one independent stream per (seed, outer point index, realisation index). A
// realisation's draws depend on nothing but these three numbers, so a table is the
// same for any number of threads or MPI ranks and any order of the realisations.
//
// Layout of one Philox block: key = (seed low word, seed high word); counter =
// (block index low word, block index high word, realisation index, outer point index).
// Each block gives four 32-bit words, taken as two 64-bit words (first word low), and
// each 64-bit word as one uniform deviate from its top 53 bits.
#pragma once
#include <Random123/philox.h>

#include <cmath>
#include <cstdint>

namespace goe::ensemble {

class Stream {
 public:
  Stream(std::uint64_t seed, int ix, int k) { reset(seed, ix, k); }

  // Starts the stream of realisation k (from 0) of outer point ix (from 0) afresh.
  void reset(std::uint64_t seed, int ix, int k) {
    key_ = {{(std::uint32_t)seed, (std::uint32_t)(seed >> 32)}};
    ix_ = (std::uint32_t)ix;
    k_ = (std::uint32_t)k;
    block_ = 0;
    left_ = 0;
    has_spare_normal_ = false;
  }

  // The 64-bit word number n of the stream in draw order (words 2b and 2b+1 come from
  // block b); advances the stream by one word.
  std::uint64_t next_word() {
    if (left_ == 0) {
      r123::Philox4x32::ctr_type ctr = {
          {(std::uint32_t)block_, (std::uint32_t)(block_ >> 32), k_, ix_}};
      out_ = philox_(ctr, key_);
      ++block_;
      left_ = 2;
    }
    const int at = 2 - left_;  // 0, then 1
    --left_;
    return (std::uint64_t)out_.v[2 * at] | ((std::uint64_t)out_.v[2 * at + 1] << 32);
  }

  // Uniform on the open interval (0, 1): (m + 1/2) 2^-53 with m the top 53 bits of the
  // next word; never 0 or 1, so ln u is always finite.
  double uniform() { return ((double)(next_word() >> 11) + 0.5) * 0x1p-53; }

  // Standard normal deviate by Box-Muller: from u1, u2 (in that order) the pair
  // r cos(2 pi u2), r sin(2 pi u2) with r = sqrt(-2 ln u1), both used, cosine first.
  double normal() {
    if (has_spare_normal_) {
      has_spare_normal_ = false;
      return spare_normal_;
    }
    const double u1 = uniform();
    const double u2 = uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double phase = 2.0 * kPi * u2;
    spare_normal_ = r * std::sin(phase);
    has_spare_normal_ = true;
    return r * std::cos(phase);
  }

  // Gamma(a, 1) deviate for a >= 1 by Marsaglia and Tsang (ACM TOMS 26, 2000): with
  // d = a - 1/3 and c = 1/sqrt(9 d), draw z normal and take v = (1 + c z)^3 when
  // 1 + c z > 0; accept d v if u < 1 - 0.0331 z^4 (the squeeze) or
  // ln u < z^2/2 + d (1 - v + ln v), else draw again. Exact for every a >= 1: the
  // acceptance test is the ratio of the target to the hat, the squeeze only a bound.
  double gamma(double a) {
    const double d = a - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
      const double z = normal();
      double v = 1.0 + c * z;
      if (v <= 0.0) continue;
      v = v * v * v;
      const double u = uniform();
      const double z2 = z * z;
      if (u < 1.0 - 0.0331 * z2 * z2) return d * v;
      if (std::log(u) < 0.5 * z2 + d * (1.0 - v + std::log(v))) return d * v;
    }
  }

  // chi_n, the norm of n independent standard normals: for n <= kChiByNormals the norm
  // itself (sum of squares in draw order), above it sqrt(2 G) with G ~ Gamma(n/2, 1),
  // since chi_n^2 ~ Gamma(n/2, scale 2). n = 0 gives 0 and draws nothing.
  static constexpr int kChiByNormals = 4;
  double chi(int n) {
    if (n <= kChiByNormals) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) {
        const double z = normal();
        sum += z * z;
      }
      return std::sqrt(sum);
    }
    return std::sqrt(2.0 * gamma(0.5 * (double)n));
  }

  static constexpr double kPi = 3.14159265358979323846;

 private:
  r123::Philox4x32 philox_;
  r123::Philox4x32::key_type key_;
  r123::Philox4x32::ctr_type out_;
  std::uint32_t ix_ = 0, k_ = 0;
  std::uint64_t block_ = 0;
  int left_ = 0;
  bool has_spare_normal_ = false;
  double spare_normal_ = 0.0;
};

}  // namespace goe::ensemble
