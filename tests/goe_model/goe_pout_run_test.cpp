// goe_pout end to end on small decks in a sandbox: limits and deck errors, the table
// layout, the weight dump, physics limits, a hand-derived order-2 run and determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

const char kEcho1001[] =
    "  nstep =  10 nn =  1001\n Input dim (nn) exceeds the limit (NMAX), stop!\n";
const char kLimit1001[] = "goe_pout: nn = 1001 exceeds the limit of this engine, 1000\n";

std::vector<double> values_of(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (std::string f; in >> f;)
    v.push_back(f == "-Infinity" ? -INFINITY : std::strtod(f.c_str(), nullptr));
  return v;
}

// Splits a table into its blocks: the values of every outer point, and checks the
// layout on the way (header lines, five values a line, no trailing blank).
std::vector<std::vector<double>> blocks_of(const std::string& table, int n_x, int n_y) {
  const std::vector<std::string> lines = lines_of(table);
  const int per_block = 1 + (n_y + 4) / 5;
  EXPECT_EQ((int)lines.size(), 2 + n_x * per_block);
  std::vector<std::vector<double>> blocks;
  for (int r = 0; r < n_x && 2 + (r + 1) * per_block <= (int)lines.size(); ++r) {
    const std::string& header = lines[2 + r * per_block];
    EXPECT_EQ(header.size(), 5u + 9 + 1 + 12) << header;
    blocks.emplace_back();
    for (int l = 1; l < per_block; ++l) {
      const std::string& line = lines[2 + r * per_block + l];
      EXPECT_NE(line.back(), ' ');
      const std::vector<double> v = values_of(line);
      EXPECT_EQ((int)v.size(), l < per_block - 1 ? 5 : n_y - 5 * ((n_y - 1) / 5)) << line;
      blocks.back().insert(blocks.back().end(), v.begin(), v.end());
    }
  }
  return blocks;
}

struct LimitCase {
  std::string name, deck, out;
  std::string err = "";  // the added line with the limit's value
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, MessageStatusAndFiles) {
  const LimitCase& c = GetParam();
  Sandbox box;
  box.write("fort.13", "old\n");
  const RunResult r = box.run("goe_pout", c.deck);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  // Every limit is checked before a file is created: an earlier table stays as it was.
  EXPECT_EQ(box.read("fort.13"), "old\n");
  EXPECT_FALSE(box.exists("fort.14"));
  EXPECT_FALSE(box.exists("fort.12"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Limits,
    ::testing::Values(
        LimitCase{"nn", "10 1001\n0 1 1\n0 1 1\n0 1 0 1 0 0\n", kEcho1001, kLimit1001},
        LimitCase{"nn_before_nstep", "1001 1001\n0 1 1\n0 1 1\n0 1 0 1 0 0\n",
                  "  nstep =  1001 nn =  1001\n Input dim (nn) exceeds the limit (NMAX), stop!\n",
                  kLimit1001},
        LimitCase{"nstep", "1001 3\n0 1 1\n0 1 1\n0 1 0 1 0 0\n",
                  "  nstep =  1001 nn =  3\n Input dim (nstep) exceeds the limit (NTRY), stop!\n"},
        LimitCase{"inner_mesh", "1 3\n0 1 1\n-1 1 0.001\n0 1 0 1 0 0\n",
                  "  nstep =  1 nn =  3\n Input mesh data (g2g1) exceeds the limit, stop!\n"},
        // The check counts 1496 points, the loop would make 1506 (step below 2e-6).
        LimitCase{"inner_loop_beyond_check", "1 3\n0 1 1\n0 1.495e-4 1e-7\n0 1 0 1 0 0\n",
                  "  nstep =  1 nn =  3\n Input mesh data (g2g1) exceeds the limit, stop!\n"}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(Run, BadDeckWritesNothing) {
  for (const char* deck :
       {"1 3\n0 1 1\n", "1 3\n0 1 x\n0 1 1\n0 0 0 0 0 0\n", "0 3\n0 1 1\n0 1 1\n0 0 0 0 0 0\n",
        "1 3\n0 1 0\n0 1 1\n0 0 0 0 0 0\n"}) {
    Sandbox box;
    const RunResult r = box.run("goe_pout", deck);
    EXPECT_EQ(r.status, 1) << deck;
    EXPECT_EQ(r.out, "") << deck;
    EXPECT_NE(r.err, "") << deck;
    EXPECT_FALSE(box.exists("fort.13"));
    EXPECT_FALSE(box.exists("fort.14"));
  }
}

// 31 outer points (-2..1 step 0.1) and 7 inner points (-1..1 step 0.3): two-line blocks
// of 5 + 2 values; dump_weights = 2 writes no dump.
TEST(Run, LayoutOfBothTables) {
  Sandbox box;
  const RunResult r = box.run("goe_pout", "2 4\n-2 1 0.1\n-1 1 0.3\n0 2 0 1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "  nstep =  2 nn =  4\n");
  const std::string t13 = box.read("fort.13"), t14 = box.read("fort.14");
  for (const std::string* t : {&t13, &t14}) {
    const std::vector<std::string> lines = lines_of(*t);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "   -2.00000   1.00000   0.10000");
    EXPECT_EQ(lines[1], "   -1.00000   1.00000   0.30000");
    EXPECT_EQ(lines[2], "      -2.00000  0.10000E-01");
    EXPECT_EQ(lines[2 + 30 * 3], "       1.00000  0.10000E+02");
    EXPECT_EQ(t->back(), '\n');
    blocks_of(*t, 31, 7);
  }
  EXPECT_FALSE(box.exists("fort.12"));
}

TEST(Run, OuterMeshEdges) {
  {
    Sandbox box;
    ASSERT_EQ(box.run("goe_pout", "1 3\n0.5 0.5 0.1\n0 0 1\n0 0 0 1 0 0\n").status, 0);
    EXPECT_EQ(lines_of(box.read("fort.13")).size(), 2u + 2u);
  }
  {
    // Low above high: no outer point, a table without rows; rejected before any file.
    Sandbox box;
    const RunResult r = box.run("goe_pout", "1 3\n1 0 0.1\n0 0 1\n0 0 0 1 0 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("goe_pout: the outer mesh"), std::string::npos) << r.err;
    EXPECT_FALSE(box.exists("fort.13"));
    EXPECT_FALSE(box.exists("fort.14"));
  }
}

// Reads the binary dump: records of nn floats between 4-byte little-endian markers.
std::vector<std::vector<float>> binary_records(const std::string& bytes, int nn) {
  std::vector<std::vector<float>> recs;
  size_t pos = 0;
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | (unsigned char)bytes[at + b];
    return v;
  };
  while (pos + 8 <= bytes.size()) {
    EXPECT_EQ(le32(pos), 4u * nn);
    std::vector<float> rec(nn);
    for (int i = 0; i < nn; ++i) {
      uint32_t bits = le32(pos + 4 + 4 * i);
      std::memcpy(&rec[i], &bits, 4);
    }
    EXPECT_EQ(le32(pos + 4 + 4 * nn), 4u * nn);
    recs.push_back(rec);
    pos += 8 + 4 * nn;
  }
  EXPECT_EQ(pos, bytes.size());
  return recs;
}

// The dump holds nstep records, those of the last outer point; every realisation's SD
// weights add up to 1. Binary and text carry the same values.
TEST(Run, WeightDumpBothForms) {
  const int nstep = 3, nn = 7;
  Sandbox bin, text;
  ASSERT_EQ(bin.run("goe_pout", "3 7\n-1 0 0.5\n0 0 1\n0 1 0 1 0 0\n").status, 0);
  ASSERT_EQ(text.run("goe_pout", "3 7\n-1 0 0.5\n0 0 1\n0 1 5 1 0 0\n").status, 0);
  const auto recs = binary_records(bin.read("fort.12"), nn);
  ASSERT_EQ((int)recs.size(), nstep);
  std::vector<float> from_text;
  for (const std::string& line : lines_of(text.read("fort.12"))) {
    EXPECT_EQ(line[0], ' ');
    for (double v : values_of(line)) from_text.push_back((float)v);
  }
  ASSERT_EQ((int)from_text.size(), nstep * nn);
  for (int k = 0; k < nstep; ++k) {
    double sum = 0;
    for (int i = 0; i < nn; ++i) {
      sum += recs[k][i];
      EXPECT_EQ(recs[k][i], from_text[k * nn + i]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
  EXPECT_EQ(bin.read("fort.13"), text.read("fort.13"));
  // The last outer point's records differ from the first point's: reopened per point.
  Sandbox first;
  ASSERT_EQ(first.run("goe_pout", "3 7\n-1 -1 0.5\n0 0 1\n0 1 0 1 0 0\n").status, 0);
  EXPECT_NE(binary_records(first.read("fort.12"), nn)[0], recs[0]);
}

// Very negative y: R -> 0 and P -> sum of weights = 1, log10 ~ 0. Along a block the
// mean never increases. nn = 1 and skip_diag give P = 0: "-Infinity".
TEST(Run, PhysicsLimits) {
  Sandbox box;
  ASSERT_EQ(box.run("goe_pout", "4 12\n-1 1 1\n-12 3 0.5\n0 0 0 1 0 0\n").status, 0);
  for (const auto& block : blocks_of(box.read("fort.13"), 3, 31)) {
    EXPECT_NEAR(block.front(), 0.0, 1e-5);
    for (size_t j = 1; j < block.size(); ++j) EXPECT_LE(block[j], block[j - 1]) << j;
  }
  for (const char* deck :
       {"2 1\n0 0 1\n0 1 1\n0 0 0 1 0 0\n", "2 5\n0 0 1\n0 1 1\n1 0 0 1 0 0\n"}) {
    Sandbox zero;
    ASSERT_EQ(zero.run("goe_pout", deck).status, 0) << deck;
    const std::vector<std::string> lines = lines_of(zero.read("fort.13"));
    ASSERT_EQ(lines.size(), 4u) << deck;
    EXPECT_EQ(lines[3], "-Infinity -Infinity") << deck;
  }
}

// nn = 2, nstep = 1, x = 0 (G = 1, V = 1/sqrt(2 pi)), y = 0 (R = 1), Gaussian draws:
// the first pair gives the coupling c = V * (-0.17504619) (the reference value at v = 1
// scaled by V), the second the ND energy t = -0.69583839. The eigenvector of lambda
// is (c, lambda)/norm, so w = c^2/(c^2 + lambda^2) and P = 2 w (1 - w) at R = 1.
TEST(Run, OrderTwoByHand) {
  Sandbox box;
  ASSERT_EQ(box.run("goe_pout", "1 2\n0 0 1\n0 0 1\n0 0 0 1 0 0\n").status, 0);
  const std::vector<std::string> lines = lines_of(box.read("fort.13"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "       0.00000  0.10000E+01");
  const double c = -0.17504619 / std::sqrt(2 * M_PI), t = -0.69583839;
  const double lambda = t / 2 - std::sqrt(t * t / 4 + c * c);
  const double w = c * c / (c * c + lambda * lambda);
  EXPECT_NEAR(values_of(lines[3]).at(0), std::log10(2 * w * (1 - w)), 2e-5);
}

TEST(Run, TwoRunsWriteIdenticalFiles) {
  const char deck[] = "5 30\n-1 1 0.5\n-2 2 0.5\n0 1 0 1 0 1\n";
  Sandbox a, b;
  ASSERT_EQ(a.run("goe_pout", deck).status, 0);
  ASSERT_EQ(b.run("goe_pout", deck).status, 0);
  for (const char* f : {"fort.12", "fort.13", "fort.14"}) {
    EXPECT_FALSE(a.read(f).empty()) << f;
    EXPECT_EQ(a.read(f), b.read(f)) << f;
  }
}

}  // namespace
