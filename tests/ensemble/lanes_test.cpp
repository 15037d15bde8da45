// The QL lanes: every instruction set gives the same bits as the scalar path, and each
// lane the same bits as a plain one-matrix QL with the scan for the split done as in
// the textbook (the folded split search and the lockstep sweeps change nothing), for
// groups of every size and matrices that split, deflate at once or have huge elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ensemble.h"
#include "ql_group.h"

namespace goe::ensemble {
namespace {

// The textbook first-row QL (tqli) with the lanes' arithmetic: the split scan before
// every sweep, the shift of the 2 x 2 block at l, rotations with one division and the
// lanes' five fused multiply-adds (std::fma, written here independently of the kernel).
bool reference_ql(int n, std::vector<double>& d, std::vector<double>& e, std::vector<double>& z) {
  auto negligible = [&](int k) {
    const double dd = std::fabs(d[k]) + (k + 1 < n ? std::fabs(d[k + 1]) : 0.0);
    return std::fabs(e[k]) <= 0x1p-53 * dd;
  };
  z.assign(n, 0.0);
  z[0] = 1.0;
  e[n - 1] = 0.0;
  for (int l = 0; l < n; ++l) {
    for (int sweeps = 0;; ++sweeps) {
      int m = l;
      while (m < n - 1 && !negligible(m)) ++m;
      if (m == l) break;
      if (sweeps == 60) return false;
      const double t = (d[l + 1] - d[l]) / (2.0 * e[l]);
      const double root = std::fabs(t) < 1e150 ? std::sqrt(t * t + 1.0) : std::fabs(t);
      double g = d[m] - d[l] + e[l] / (t + (t >= 0.0 ? root : -root));
      double s = 1.0, c = 1.0, p = 0.0;
      bool stopped = false;
      for (int i = m - 1; i >= l; --i) {
        const double f = s * e[i], b = c * e[i];
        double r = std::sqrt(std::fma(g, g, f * f));
        e[i + 1] = r;
        if (r == 0.0) {
          d[i + 1] -= p;
          e[m] = 0.0;
          stopped = true;
          break;
        }
        const double inv = 1.0 / r;
        s = f * inv;
        c = g * inv;
        const double h = d[i + 1] - p;
        r = std::fma(d[i] - h, s, 2.0 * c * b);
        p = s * r;
        d[i + 1] = h + p;
        g = std::fma(c, r, -b);
        const double zf = z[i + 1];
        z[i + 1] = std::fma(s, z[i], c * zf);
        z[i] = std::fma(c, z[i], -(s * zf));
      }
      if (stopped) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    }
  }
  return true;
}

struct Matrix {
  std::vector<double> d, e;
};

// Drawn matrices of the model of all spreading widths, some edited into hard cases.
std::vector<Matrix> test_matrices(int n, int count) {
  std::vector<Matrix> out;
  for (int a = 0; a < count; ++a) {
    Matrix m{std::vector<double>(n), std::vector<double>(n)};
    draw_tridiagonal(EnsembleSetup{n, a % 2, a % 3 == 0, 31}, 2, a,
                     std::sqrt(std::pow(10.0, -8.0 + 0.5 * a) / (2 * 3.14159265358979)), m.d.data(),
                     m.e.data());
    if (a % 7 == 1 && n > 1) m.e[0] = 0.0;                          // the SD state apart
    if (a % 7 == 2 && n > 3) m.e[n / 2] = 0.0;                      // a split in the middle
    if (a % 7 == 3 && n > 1) m.e[0] = 1e9;                          // a huge coupling
    if (a % 7 == 4 && n > 4) m.d[2] = m.d[3] = m.d[1], m.e[2] = 0;  // equal levels
    if (a % 7 == 5 && n > 2) m.d[1] = 0.0, m.e[1] = 0.0;            // SD level on a pole
    out.push_back(m);
  }
  return out;
}

const LanePath kPaths[] = {LanePath::scalar, LanePath::sse2, LanePath::avx2, LanePath::avx512,
                           LanePath::best};
const char* path_name(LanePath p) {
  const char* names[] = {"best", "avx512", "avx2", "sse2", "scalar"};
  return names[(int)p];
}

TEST(EnsembleLanes, EveryPathAndGroupGivesTheReferenceBits) {
  for (int n : {1, 2, 3, 17, 120}) {
    for (int count : {1, 3, 8, 13, 32}) {
      const std::vector<Matrix> mats = test_matrices(n, count);
      std::vector<std::vector<double>> ref_d, ref_z;
      for (const Matrix& m : mats) {
        std::vector<double> d = m.d, e = m.e, z;
        ASSERT_TRUE(reference_ql(n, d, e, z));
        ref_d.push_back(d);
        ref_z.push_back(z);
      }
      for (LanePath path : kPaths) {
        if (!lane_path_available(path)) continue;
        SCOPED_TRACE(std::string(path_name(path)) + " n " + std::to_string(n) + " count " +
                     std::to_string(count));
        QlGroup group(n, count);
        for (int a = 0; a < count; ++a)
          for (int i = 0; i < n; ++i) {
            group.d(i, a) = mats[a].d[i];
            group.e(i, a) = mats[a].e[i];
          }
        ASSERT_TRUE(group.solve(count, path));
        for (int a = 0; a < count; ++a)
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(std::memcmp(&group.d(i, a), &ref_d[a][i], sizeof(double)), 0)
                << "lane " << a << " eigenvalue " << i;
            ASSERT_EQ(std::memcmp(&group.z(i, a), &ref_z[a][i], sizeof(double)), 0)
                << "lane " << a << " component " << i;
          }
      }
    }
  }
}

// The run-time choice of path from the processor's features: AVX2 is taken only with
// FMA beside it (its kernel uses the fused instructions; a processor may report AVX2
// without FMA), AVX-512 on avx512f alone, SSE2 and scalar everywhere.
TEST(EnsembleLanes, PathsNeedTheirProcessorFeatures) {
  struct Case {
    bool avx512f, avx2, fma;
    bool runs_avx512, runs_avx2;
    LanePath widest;
  };
  const Case cases[] = {
      {false, false, false, false, false, LanePath::sse2},
      {false, true, false, false, false, LanePath::sse2},  // AVX2 without FMA
      {false, false, true, false, false, LanePath::sse2},  // FMA without AVX2
      {false, true, true, false, true, LanePath::avx2},
      {true, true, true, true, true, LanePath::avx512},
  };
  for (const Case& k : cases) {
    CpuFeatures cpu;
    cpu.avx512f = k.avx512f;
    cpu.avx2 = k.avx2;
    cpu.fma = k.fma;
    SCOPED_TRACE(std::to_string(k.avx512f) + std::to_string(k.avx2) + std::to_string(k.fma));
    EXPECT_EQ(path_runs_on(LanePath::avx512, cpu), k.runs_avx512);
    EXPECT_EQ(path_runs_on(LanePath::avx2, cpu), k.runs_avx2);
    EXPECT_TRUE(path_runs_on(LanePath::sse2, cpu));
    EXPECT_TRUE(path_runs_on(LanePath::scalar, cpu));
    EXPECT_EQ(widest_path_on(cpu), k.widest);
  }
}

// A group solved again after a larger one (stale lanes beyond the count) and the
// sampler's weights: the same bits on every path.
TEST(EnsembleLanes, SamplerGroupsAreTheSameOnEveryPath) {
  const int n = 300;
  const std::vector<Matrix> mats = test_matrices(n, 32);
  std::vector<double> first_z;
  for (LanePath path : kPaths) {
    if (!lane_path_available(path)) continue;
    QlGroup group(n, 32);
    for (int count : {32, 5}) {
      for (int a = 0; a < count; ++a)
        for (int i = 0; i < n; ++i) {
          group.d(i, a) = mats[a].d[i];
          group.e(i, a) = mats[a].e[i];
        }
      ASSERT_TRUE(group.solve(count, path)) << path_name(path);
    }
    std::vector<double> z;
    for (int a = 0; a < 5; ++a)
      for (int i = 0; i < n; ++i) z.push_back(group.z(i, a));
    if (first_z.empty())
      first_z = z;
    else
      EXPECT_EQ(0, std::memcmp(first_z.data(), z.data(), z.size() * sizeof(double)))
          << path_name(path);
  }
}

// A group's rows begin on a cache line whatever the allocator returns, so that no
// vector of a row straddles two lines: rows of 8 or more lanes then all start on a line.
TEST(EnsembleLanes, RowsStartOnACacheLine) {
  for (int n : {1, 7, 100})
    for (int lanes : {1, 2, 5, 8, 16, 32}) {
      std::vector<QlGroup> groups;  // several, so that the allocator's offsets vary
      for (int k = 0; k < 4; ++k) groups.emplace_back(n + k, lanes);
      for (QlGroup& g : groups) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&g.d(0, 0)) % 64, 0u) << n << " " << lanes;
        if (QlGroup::stride(lanes) >= 8) {
          EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&g.z(n - 1, 0)) % 64, 0u) << n << " " << lanes;
        }
      }
    }
}

// The decay-out sums of a group's lanes: on every path, for groups of every fill and
// numbers of ratios that do and do not fill the passes of four, each lane gives the
// bits of decay_probability on its own weights, at ratios from 1e-12 to 1e12 (P near
// 1 and near 0: both branches of the choice between P and its loss). Stale lanes past
// the count must not be written.
TEST(EnsembleLanes, DecaySumsGiveTheScalarBitsOnEveryPath) {
  const int n = 57;
  const std::vector<Matrix> mats = test_matrices(n, 32);
  const std::vector<double> ratios = {1e-12, 1e-3, 0.2, 1.0, 7.5, 1e3, 1e12};
  for (int count : {1, 3, 8, 13, 32}) {
    for (int ny : {1, 4, 7}) {
      QlGroup group(n, count);
      for (int a = 0; a < count; ++a)
        for (int i = 0; i < n; ++i) {
          group.d(i, a) = mats[a].d[i];
          group.e(i, a) = mats[a].e[i];
        }
      ASSERT_TRUE(group.solve(count));
      std::vector<std::vector<double>> w(count, std::vector<double>(n));
      for (int a = 0; a < count; ++a) {
        double total = 0.0;
        for (int i = 0; i < n; ++i) total += group.z(i, a) * group.z(i, a);
        for (int i = 0; i < n; ++i) w[a][i] = group.z(i, a) = group.z(i, a) * group.z(i, a) / total;
      }
      for (LanePath path : kPaths) {
        if (!lane_path_available(path)) continue;
        SCOPED_TRACE(std::string(path_name(path)) + " count " + std::to_string(count) + " ny " +
                     std::to_string(ny));
        std::vector<double> p((std::size_t)count * ny + 1, -1.0);
        DecayArgs args;
        args.w = &group.z(0, 0);
        args.stride = (std::size_t)(&group.z(1, 0) - &group.z(0, 0));
        args.lanes = QlGroup::stride(count);
        args.n = n;
        args.used = count;
        args.ny = ny;
        args.r = ratios.data();
        args.p = p.data();
        decay_lanes(args, path);
        for (int a = 0; a < count; ++a)
          for (int j = 0; j < ny; ++j) {
            const double want = decay_probability(w[a].data(), n, ratios[j]);
            ASSERT_EQ(std::memcmp(&p[(std::size_t)a * ny + j], &want, sizeof(double)), 0)
                << "lane " << a << " ratio " << ratios[j];
          }
        EXPECT_EQ(p.back(), -1.0) << "written past the last lane";
      }
    }
  }
}

}  // namespace
}  // namespace goe::ensemble
