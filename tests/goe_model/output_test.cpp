// Mesh counts, the number fields and block layout of the GOE tables, the weight dump
// records and the inner scan on hand-derivable weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "goe_pout.h"
#include "mesh.h"
#include "reference_engine.h"
#include "table_format.h"
#include "weight_dump.h"

namespace {

struct MeshCase {
  float low, high, step;
  int count, check;
};

// 31: the float step 0.1 is slightly above 0.1, so without the 1e-6 margin the count
// would be 30. 7 vs 8: the start-up check rounds with +1.5. A descending mesh loses
// its last point: the margin is added to high whatever the sign of the step.
TEST(Mesh, Counts) {
  const MeshCase cases[] = {
      {-2.0f, 1.0f, 0.1f, 31, 31},   {-1.0f, 1.0f, 0.3f, 7, 8},
      {-5.0f, 5.0f, 0.1f, 101, 101}, {-3.5f, 3.5f, 0.1f, 71, 71},
      {0.7f, 0.7f, 0.1f, 1, 1},      {1.0f, 0.0f, 0.1f, 0, -8},
      {1.0f, -1.0f, -0.5f, 4, 5},    {0.0f, 3e38f, 1e-38f, INT32_MAX, INT32_MAX},
  };
  for (const MeshCase& c : cases) {
    EXPECT_EQ(goe::mesh_count(c.low, c.high, c.step), c.count) << c.low << " " << c.high;
    EXPECT_EQ(goe::mesh_check(c.low, c.high, c.step), c.check) << c.low << " " << c.high;
  }
}

TEST(Format, FixedField) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "  0.50000"},   {-0.5, " -0.50000"},         {-0.000004, "  0.00000"},
      {0.0, "  0.00000"},   {-3.456785, " -3.45678"},    {999.999994, "999.99999"},
      {-99.5, "-99.50000"}, {-100.0, "*********"},       {1234.5, "*********"},
      {-inf, "-Infinity"},  {std::nan(""), "      NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(goe::fixed_field(c.value), c.text) << c.value;
}

TEST(Format, ExponentField) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1e-5, " 0.10000E-04"},   {1.0, " 0.10000E+01"},       {3.16227766, " 0.31623E+01"},
      {0.0, " 0.00000E+00"},    {99999.9, " 0.10000E+06"},   {1e-40, " 0.10000E-39"},
      {-2.5e7, "-0.25000E+08"}, {100000.0f, " 0.10000E+06"},
  };
  for (const auto& c : cases) EXPECT_EQ(goe::exponent_field(c.value), c.text) << c.value;
}

TEST(Format, Lines) {
  EXPECT_EQ(goe::mesh_line(-5.0f, 5.0f, 0.1f), "   -5.00000   5.00000   0.10000\n");
  EXPECT_EQ(goe::header_line(-2.0f, 0.01f), "      -2.00000  0.10000E-01\n");
}

// Five values to a line, one blank between, the remainder (1 to 5) on the last line.
TEST(Format, BlockLayout) {
  for (int n : {0, 1, 4, 5, 6, 10, 71}) {
    std::vector<float> v(n);
    for (int j = 0; j < n; ++j) v[j] = -0.01f * j;
    const std::string block = goe::block_lines(v.data(), n);
    if (n == 0) {
      EXPECT_EQ(block, "\n");
      continue;
    }
    const int lines = (n + 4) / 5;
    int newlines = 0, fields = 0;
    size_t start = 0;
    for (size_t pos; (pos = block.find('\n', start)) != std::string::npos; start = pos + 1) {
      const std::string line = block.substr(start, pos - start);
      ++newlines;
      const int in_line = (int)(line.size() + 1) / 10;
      EXPECT_EQ(line.size(), (size_t)(10 * in_line - 1)) << "n = " << n;
      EXPECT_EQ(in_line, newlines < lines ? 5 : n - 5 * ((n - 1) / 5)) << "n = " << n;
      EXPECT_NE(line.back(), ' ');
      fields += in_line;
    }
    EXPECT_EQ(newlines, lines);
    EXPECT_EQ(fields, n);
    EXPECT_EQ(start, block.size());
  }
  const float two[] = {-0.25f, -1.0f};
  EXPECT_EQ(goe::block_lines(two, 2), " -0.25000  -1.00000\n");
}

TEST(Dump, BinaryRecord) {
  const float w[] = {1.0f, 0.5f};
  const std::string rec = goe::binary_record(w, 2);
  const unsigned char expect[] = {8, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x3f, 8, 0, 0, 0};
  ASSERT_EQ(rec.size(), sizeof expect);
  EXPECT_EQ(std::memcmp(rec.data(), expect, sizeof expect), 0);
}

// Text: every line starts with a blank, five values to a line, exact round trip.
TEST(Dump, TextRecord) {
  std::vector<float> w(12);
  for (int i = 0; i < 12; ++i) w[i] = 1.0f / (float)(3 + i * 7);
  w[3] = 1e-30f;
  const std::string rec = goe::text_record(w.data(), 12);
  size_t start = 0, lines = 0;
  std::vector<float> back;
  for (size_t pos; (pos = rec.find('\n', start)) != std::string::npos; start = pos + 1) {
    ++lines;
    EXPECT_EQ(rec[start], ' ');
    const std::string line = rec.substr(start, pos - start);
    char* p = const_cast<char*>(line.c_str());
    for (char* end; (void)(end = nullptr), true;) {
      const float v = std::strtof(p, &end);
      if (end == p) break;
      back.push_back(v);
      p = end;
    }
  }
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(back, w);
}

// Equal weights 1/n in every realisation: P = (1 - 1/n)/((1 - 1/n) + R/n) for each
// realisation, so the mean is that value and the variance vanishes up to rounding.
TEST(InnerScan, EqualWeights) {
  const int nn = 8, nstep = 3, ny = 4;
  std::vector<float> ws(goe::NTRY * goe::NMAX, 0.0f), mean(ny), var(ny);
  for (int k = 1; k <= nstep; ++k)
    for (int i = 1; i <= nn; ++i) ws[goe::at(k, i)] = 1.0f / nn;
  goe::inner_scan_reference(nn, nstep, ny, -1.0f, 1.0f, ws.data(), mean.data(), var.data());
  for (int j = 0; j < ny; ++j) {
    const double r = std::pow(10.0, -1.0 + j), q = 1.0 - 1.0 / nn;
    EXPECT_NEAR(mean[j], q / (q + r / nn), 4e-7) << j;
    EXPECT_LT(std::fabs(var[j]), 1e-6) << j;
  }
  // Non-increasing in R.
  for (int j = 1; j < ny; ++j) EXPECT_LE(mean[j], mean[j - 1]);
}

// One pure state per realisation (w = 1 on one eigenstate): q = 0, so P = 0.
TEST(InnerScan, PureStatesGiveZero) {
  const int nn = 3, nstep = 2;
  std::vector<float> ws(goe::NTRY * goe::NMAX, 0.0f), mean(1), var(1);
  ws[goe::at(1, 2)] = 1.0f;
  ws[goe::at(2, 3)] = 1.0f;
  goe::inner_scan_reference(nn, nstep, 1, 0.0f, 1.0f, ws.data(), mean.data(), var.data());
  EXPECT_EQ(mean[0], 0.0f);
  EXPECT_EQ(var[0], 0.0f);
}

}  // namespace
