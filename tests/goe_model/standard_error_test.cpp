// goe_pout --standard-error FILE, run as a program: the table of the standard error of
// the mean decay-out probability against a two-pass sum in long double over the P of
// every realisation (taken from the text weight dump, which restores every weight
// bit for bit); the same bytes for any thread or rank count; fort.13, fort.14 and the
// program's output unchanged by the option. The runs that fail to write it are in
// tests/bad_inputs/standard_error_faults_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fast_pout.h"
#include "goe_pout.h"
#include "goe_table.h"
#include "inner_scan.h"
#include "reference_engine.h"
#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

constexpr const char* kFile = "sem.txt";

// A deck of nstep realisations of order nn on the outer mesh x = x_low..x_high (step 1)
// and the inner mesh y; the weights of the last outer point dumped as text.
std::string deck(int nstep, int nn, int x_low, int x_high, const char* y_mesh) {
  return std::to_string(nstep) + " " + std::to_string(nn) + "\n" + std::to_string(x_low) + " " +
         std::to_string(x_high) + " 1\n" + y_mesh + "\n0 1 1 1 0 0\n";
}

// The table FILE read back with the suite's reader of the GOE table.
struct Table {
  bool ok = false;
  int rows = 0, cols = 0;
  std::vector<double> v;  // v[r * cols + c]
  double at(int r, int c) const { return v[(size_t)r * cols + c]; }
};

Table read_table(const std::string& path, int rows, int cols) {
  Table t;
  t.rows = rows;
  t.cols = cols;
  t.v.assign((size_t)rows * cols, 0.0);
  std::vector<int> lengths(rows, 0);
  tables::GoeMesh mesh;
  tables::GoeRead read;
  read.row_length = lengths.data();
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    t.ok = tables::read_goe_table({path.c_str(), rows, cols}, f, t.v.data(), &mesh, &read) &&
           read.rows == rows;
    std::fclose(f);
  }
  return t;
}

// The nstep x nn weights of fort.12 in text form.
std::vector<float> dumped_weights(const Sandbox& box) {
  std::vector<float> w;
  const std::string text = box.read("fort.12");
  const char* p = text.c_str();
  for (char* end = nullptr;; p = end) {
    const float value = std::strtof(p, &end);
    if (end == p) break;
    w.push_back(value);
  }
  return w;
}

// The expected standard error of every inner point y_j = y_low + j y_step (float, as the
// program steps) for the weights w (realisation k: w[k*nn .. k*nn+nn-1]): P_k by the
// program's formula, then the mean and the squared deviations in long double.
std::vector<long double> two_pass(const std::vector<float>& w, int nstep, int nn, float y_low,
                                  float y_step, int ny) {
  std::vector<long double> s;
  float y = y_low;
  for (int j = 0; j < ny; ++j, y = y + y_step) {
    const double r = (double)goe::width_ratio(y);
    std::vector<long double> p(nstep);
    long double sum = 0;
    for (int k = 0; k < nstep; ++k) {
      float pk = 0.0f;
      for (int i = 0; i < nn; ++i) pk = goe::add_decay_term(pk, w[(size_t)k * nn + i], r);
      p[k] = pk;
      sum += pk;
    }
    const long double mean = sum / nstep;
    long double squares = 0;
    for (long double pk : p) squares += (pk - mean) * (pk - mean);
    s.push_back(std::sqrt(squares / ((long double)nstep * (nstep - 1))));
  }
  return s;
}

// ---------------------------------------------------------------------------------
// The values: nstep 7, nn 5, three outer points, four inner points.

struct ValueCase {
  const char* name;
  const char* y_mesh;  // low high step, each exact in float
  float y_low, y_step;
  int ny;
  bool near_one;  // <P> >= 0.999 everywhere: fort.14 holds NaN
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

const ValueCase kValueCases[] = {
    {"spread_of_p", "-1 0.5 0.5", -1.0f, 0.5f, 4, false},
    // R = 1e-7..1e-4: P = 1 - O(R), where <P^2> - <P>^2 in float is noise or negative.
    {"p_near_one", "-7 -4 1", -7.0f, 1.0f, 4, true},
};

class StandardErrorValues : public testing::TestWithParam<ValueCase> {};

// Guards against a standard error summed in float or from <P^2> - <P>^2, a wrong
// divisor (n^2 or n - 1 alone), or a row or column out of place.
TEST_P(StandardErrorValues, MatchTwoPassOverEveryRealisation) {
  const ValueCase& c = GetParam();
  const int nstep = 7, nn = 5, nx = 3;
  Sandbox box;
  const RunResult r =
      box.run_with_args("goe_pout", {"--standard-error", kFile}, deck(nstep, nn, -1, 1, c.y_mesh));
  ASSERT_EQ(r.status, 0) << r.err;
  const Table t = read_table(box.work() + "/" + kFile, nx, c.ny);
  ASSERT_TRUE(t.ok);
  const Table var = read_table(box.work() + "/fort.14", nx, c.ny);
  const Table mean = read_table(box.work() + "/fort.13", nx, c.ny);
  ASSERT_TRUE(var.ok && mean.ok);
  for (int ix = 0; ix < nx; ++ix) {
    // The dump holds the last outer point: a run that ends at point ix dumps its weights
    // (the points before it draw the same deviates in every run).
    Sandbox part;
    ASSERT_EQ(part.run("goe_pout", deck(nstep, nn, -1, -1 + ix, c.y_mesh)).status, 0);
    const std::vector<float> w = dumped_weights(part);
    ASSERT_EQ(w.size(), (size_t)nstep * nn);
    const std::vector<long double> s = two_pass(w, nstep, nn, c.y_low, c.y_step, c.ny);
    for (int j = 0; j < c.ny; ++j) {
      SCOPED_TRACE("x point " + std::to_string(ix) + ", y point " + std::to_string(j));
      ASSERT_GT(s[j], 0.0L);
      // Seven significant digits written: within half a unit of the seventh.
      EXPECT_NEAR(t.at(ix, j), (double)s[j], 5.01e-7 * (double)s[j]);
      if (c.near_one) {
        EXPECT_GE(mean.at(ix, j), std::log10(0.999));
        EXPECT_LT(t.at(ix, j), 1e-3);
      }
    }
  }
  if (c.near_one) {
    int nan_cells = 0;
    for (double v : var.v) nan_cells += std::isnan(v) ? 1 : 0;
    EXPECT_GT(nan_cells, 0) << "the deck no longer shows fort.14's failure near <P> = 1";
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, StandardErrorValues, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& p) { return p.param.name; });

// Both engines on the same weights, with P near 1 (y = -7: R = 1e-7) and spread out:
// the same bits, and within 1e-13 of the long-double sum (the double passes, not only
// the seven printed digits). Guards against an engine that drops or reorders a
// realisation, or sums in float.
TEST(StandardErrorEngines, AgreeWithEachOtherAndLongDouble) {
  const int nn = 6, nstep = 9, ny = 5;
  std::vector<float> ws((size_t)goe::NMAX * nn), w((size_t)nstep * nn);
  for (int k = 1; k <= nstep; ++k)
    for (int i = 1; i <= nn; ++i) {
      const float v = (float)(1 + (7 * k + 3 * i) % 11) / (12.0f * nn);
      ws[goe::at(k, i)] = v;
      w[(size_t)(k - 1) * nn + (i - 1)] = v;
    }
  std::vector<float> mean(ny), var(ny);
  std::vector<double> ref(ny), fast(ny);
  goe::inner_scan_reference(nn, nstep, ny, -7.0f, 2.0f, ws.data(), mean.data(), var.data(),
                            ref.data());
  goe::EngineSettings settings;
  settings.nn = nn;
  settings.nstep = nstep;
  settings.ny = ny;
  settings.y_low = -7.0f;
  settings.y_step = 2.0f;
  goe::FastRun run{settings};
  run.inner_scan(ws.data(), {mean.data(), var.data(), fast.data()});
  const std::vector<long double> s = two_pass(w, nstep, nn, -7.0f, 2.0f, ny);
  for (int j = 0; j < ny; ++j) {
    ASSERT_GT(s[j], 0.0L) << j;
    EXPECT_EQ(std::memcmp(&ref[j], &fast[j], sizeof(double)), 0) << j;
    EXPECT_NEAR(ref[j], (double)s[j], 1e-13 * (double)s[j]) << j;
  }
  // One realisation: NaN from both.
  goe::inner_scan_reference(nn, 1, ny, -7.0f, 2.0f, ws.data(), mean.data(), var.data(), ref.data());
  settings.nstep = 1;
  goe::FastRun one{settings};
  one.inner_scan(ws.data(), {mean.data(), var.data(), fast.data()});
  for (int j = 0; j < ny; ++j) EXPECT_TRUE(std::isnan(ref[j]) && std::isnan(fast[j])) << j;
}

// One realisation leaves the spread undefined: every field NaN, read back as NaN.
TEST(StandardErrorTable, OneRealisationIsNaN) {
  Sandbox box;
  const RunResult r =
      box.run_with_args("goe_pout", {"--standard-error", kFile}, deck(1, 5, -1, 0, "-1 1 1"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Table t = read_table(box.work() + "/" + kFile, 2, 3);
  ASSERT_TRUE(t.ok);
  for (double v : t.v) EXPECT_TRUE(std::isnan(v)) << v;
}

// The layout of fort.13 line for line: its mesh and header lines, values five to a
// line. Guards against a table the GOE reader takes with rows shifted.
TEST(StandardErrorTable, LinesOfFort13) {
  Sandbox box;
  const RunResult r = box.run_with_args("goe_pout", {"--standard-error", kFile},
                                        "3 4\n-1 0 1\n-1 1 0.25\n0 0 0 1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> table = testing_support::lines_of(box.read("fort.13"));
  const std::vector<std::string> sem = testing_support::lines_of(box.read(kFile));
  ASSERT_EQ(table.size(), 2u + 2 * (1 + 2));  // 9 inner points: lines of 5 and 4
  ASSERT_EQ(sem.size(), table.size());
  for (size_t i : {0, 1, 2, 5}) EXPECT_EQ(sem[i], table[i]);
  EXPECT_EQ(sem[3].size(), 5 * 13 + 4u);
  EXPECT_EQ(sem[4].size(), 4 * 13 + 3u);
  EXPECT_EQ(box.read(kFile).back(), '\n');
}

// ---------------------------------------------------------------------------------
// The same bytes: threads, ranks, and the other files with and without the option.

// The launcher for `ranks` MPI ranks, or "" when goe_pout was built without MPI.
std::string mpi_launcher(int ranks) {
  const std::string mpiexec = MPIEXEC;
  if (!GOE_MPI_BUILT || mpiexec.empty()) return "";
  std::string text;
  if (FILE* p = popen(("'" + mpiexec + "' --version 2>&1").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) text += line;
    pclose(p);
  }
  std::string flags;
  if (text.find("Open MPI") != std::string::npos || text.find("OpenRTE") != std::string::npos)
    flags = geteuid() == 0 ? " --oversubscribe --allow-run-as-root" : " --oversubscribe";
  return "timeout 300 env OMPI_MCA_btl_vader_single_copy_mechanism=none '" + mpiexec + "'" + flags +
         " -np " + std::to_string(ranks);
}

struct BytesCase {
  const char* name;
  const char* deck;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

const BytesCase kBytesCases[] = {
    {"small", "7 5\n-1 1 1\n-1 0.5 0.5\n0 0 0 1 0 0\n"},
    // nn nstep ny = 80 * 1000 * 701 > 5e7: the inner scan runs in threads.
    {"threaded_inner_scan", "1000 80\n0 0 1\n-3.5 3.5 0.01\n0 0 0 1 0 0\n"},
};

class StandardErrorBytes : public testing::TestWithParam<BytesCase> {
 protected:
  // A run with `threads` threads through `launcher`, with or without the option.
  RunResult run(Sandbox& box, const char* threads, bool option, const std::string& launcher = "") {
    box.set_env("OMP_NUM_THREADS", threads);
    return box.run_with_args(
        "goe_pout",
        option ? std::vector<std::string>{"--standard-error", kFile} : std::vector<std::string>{},
        GetParam().deck, launcher);
  }
};

// Guards against an option that moves a bit of fort.13 or fort.14 or a line of output,
// and against a standard error that depends on the threads.
TEST_P(StandardErrorBytes, SameForAnyThreadCountOtherFilesUnchanged) {
  Sandbox plain, one, three;
  const RunResult without = run(plain, "1", false);
  const RunResult with1 = run(one, "1", true);
  const RunResult with3 = run(three, "3", true);
  ASSERT_EQ(without.status, 0) << without.err;
  ASSERT_EQ(with1.status, 0) << with1.err;
  ASSERT_EQ(with3.status, 0) << with3.err;
  EXPECT_FALSE(plain.exists(kFile));
  ASSERT_NE(one.read(kFile), "");
  EXPECT_TRUE(three.read(kFile) == one.read(kFile)) << "3 threads differ from 1";
  for (const char* f : {"fort.13", "fort.14"}) {
    EXPECT_TRUE(one.read(f) == plain.read(f)) << f;
    EXPECT_TRUE(three.read(f) == plain.read(f)) << f;
  }
  EXPECT_EQ(with1.out, without.out);
  EXPECT_EQ(with1.err, without.err);
}

// Under MPI the ranks share out the realisations; rank 0 writes the same table.
TEST_P(StandardErrorBytes, MpiSameAsOneProcess) {
  if (mpi_launcher(1).empty()) GTEST_SKIP() << "goe_pout built without MPI";
  Sandbox single;
  ASSERT_EQ(run(single, "1", true).status, 0);
  for (int ranks = 1; ranks <= 3; ++ranks) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    Sandbox box;
    const RunResult r = run(box, "1", true, mpi_launcher(ranks));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {kFile, "fort.13", "fort.14"})
      EXPECT_TRUE(box.read(f) == single.read(f)) << f << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, StandardErrorBytes, testing::ValuesIn(kBytesCases),
                         [](const testing::TestParamInfo<BytesCase>& p) { return p.param.name; });

// The option in the usage line of --help.
TEST(StandardErrorTable, HelpListsTheOption) {
  Sandbox box;
  const RunResult r = box.run_with_args("goe_pout", {"--help"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "Usage: goe_pout [--standard-error FILE] [--engine NAME] [--orders FILE] "
            "[--summary FILE] [--seed N] [--bias-target F] [--max-nn N] [--sampled-only] "
            "[--check]");
  EXPECT_NE(r.out.find("\n  --standard-error FILE\n"), std::string::npos) << r.out;
}

}  // namespace
