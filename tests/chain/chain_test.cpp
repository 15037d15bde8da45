// The whole chain on the bundled example data, with the reduced GOE decks: runs
// scripts/run_example.sh (the study tool on the example config) in a temporary directory
// with this build's programs and checks what the chain leaves behind.
//
// Expected shapes follow from the example data: the 196Pb action tables end with spin 61,
// the minima tables hold SD rows for spins 0 ... 61, the 151Tb deck has its inner mesh from
// -3 to 3 in steps of 0.1 (one column at 0.3).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::Sandbox;

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<double> numbers_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

struct ScriptRun {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Runs the example script with the reduced decks; its output under `root`.
ScriptRun run_script(const std::string& root, const std::string& extra_env = "") {
  // XDG_CACHE_HOME: a GOE cache of its own, never the user's (each table is computed).
  std::string cmd = "cd '" + root + "' && EXAMPLE_QUICK=1 EXAMPLE_NO_INSTALL=1 XDG_CACHE_HOME='" +
                    root + "/xdg' " + "EXAMPLE_OUTPUT_ROOT='" + root +
                    "/out' EXAMPLE_PREBUILT_BIN='" + PROGRAM_DIR + "' " + extra_env + " '" +
                    SOURCE_DIR + "/scripts/run_example.sh' > script.log 2>&1";
  int raw = std::system(cmd.c_str());
  ScriptRun r;
  r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(root + "/script.log");
  return r;
}

// The run directory that the script announces on its first line.
std::string run_dir_of(const std::string& out) {
  const std::string tag = "run directory: ";
  auto p = out.find(tag);
  if (p == std::string::npos) return "";
  auto e = out.find('\n', p);
  return out.substr(p + tag.size(), e - p - tag.size());
}

class ChainQuick : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    box_ = new Sandbox();
    run_ = new ScriptRun(run_script(box_->root()));
    dir_ = run_dir_of(run_->out);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete box_;
  }
  static std::string file(const std::string& rel) { return slurp(dir_ + "/" + rel); }

  static Sandbox* box_;
  static ScriptRun* run_;
  static std::string dir_;
};
Sandbox* ChainQuick::box_ = nullptr;
ScriptRun* ChainQuick::run_ = nullptr;
std::string ChainQuick::dir_;

TEST_F(ChainQuick, RunsEveryStepInOrderAndSucceeds) {
  ASSERT_EQ(run_->status, 0) << run_->out;
  ASSERT_FALSE(dir_.empty());
  EXPECT_EQ(dir_.rfind(box_->root() + "/out/", 0), 0u) << dir_;
  const char* steps[] = {"emwidth_pb196a",
                         "emwidth_pb196d_sd24",
                         "emwidth_pb196d_den10",
                         "emwidth_tb151c",
                         "goe_pout < goe_tb151_quick.deck",
                         "goe_pout < goe_pb196_quick.deck",
                         "spin_shift_tb151",
                         "decayout_pb196a",
                         "decayout_pb196b",
                         "decayout_pb196d",
                         "decayout_curve_tb151b",
                         "width_params_tb151a"};
  size_t at = 0;
  for (const char* s : steps) {
    size_t p = run_->out.find(std::string("\n") + s, at);
    ASSERT_NE(p, std::string::npos) << "step " << s << " missing or out of order\n" << run_->out;
    at = p + 1;
  }
  EXPECT_NE(run_->out.find("chain finished in"), std::string::npos);
  EXPECT_EQ(run_->out.find("FAILED"), std::string::npos);
}

// Every program the build makes is a step of the chain: a program added to the build
// and forgotten in the chain fails here.
TEST_F(ChainQuick, RunsEveryProgramOfTheBuild) {
  std::istringstream list(SD_PROGRAM_LIST);
  std::string program;
  int count = 0;
  while (std::getline(list, program, ',')) {
    ++count;
    EXPECT_NE(run_->out.find("\n" + program), std::string::npos)
        << program << " is built but the chain does not run it\n"
        << run_->out;
  }
  EXPECT_GT(count, 0) << "the build passed no program list";
}

// Decay-out tables: rows, labels and values. Configuration a visits the even spins up to
// 61 and writes one filler row labelled 61; b and d visit 1, 3, ..., 61 (labels 0 ... 60)
// and write no filler row.
TEST_F(ChainQuick, DecayOutTablesHaveOneRowPerSpin) {
  struct Case {
    const char* file;
    int rows, filler;
  } cases[] = {{"work/pouta_11.table", 31, 1},
               {"work/poutb_11.table", 31, 0},
               {"work/pb196d_cr1_cm2.dat", 31, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto lines = lines_of(file(c.file));
    ASSERT_EQ(lines.size(), size_t(c.rows + c.filler));
    for (int r = 0; r < c.rows; ++r) {
      auto v = numbers_of(lines[r]);
      ASSERT_EQ(v.size(), 27u) << lines[r];
      EXPECT_EQ(v[0], 2 * r);
      for (size_t k = 1; k < v.size(); ++k) {
        EXPECT_GE(v[k], 0.0) << lines[r];
        EXPECT_LE(v[k], 1.0) << lines[r];
      }
    }
    if (c.filler) {
      EXPECT_EQ(lines.back().rfind(" 61 ", 0), 0u) << lines.back();
    }
  }
}

// The physics the example data are made for: the cold SD band (excitation 0) is trapped
// at the highest spins and decays out at the lowest, in all three configurations. The low
// spins lie beyond the strong-coupling edge of the GOE mesh, the high spins beyond its
// weak-coupling edge, so the limits hold for any number of realisations.
TEST_F(ChainQuick, DecayOutRisesFromNearZeroToNearOneTowardsLowSpin) {
  for (const char* f : {"work/pouta_11.table", "work/poutb_11.table", "work/pb196d_cr1_cm2.dat"}) {
    SCOPED_TRACE(f);
    auto lines = lines_of(file(f));
    ASSERT_GE(lines.size(), 31u);
    EXPECT_GT(numbers_of(lines[2])[1], 0.95);   // label 4
    EXPECT_LT(numbers_of(lines[30])[1], 0.01);  // label 60
  }
}

TEST_F(ChainQuick, SideProductsHaveTheirShapes) {
  // 62 SD spins, 26 excitation energies each.
  EXPECT_EQ(lines_of(file("work/pb196_confa_EMwidth_check")).size(), 62u * 26u);
  EXPECT_EQ(lines_of(file("work/pb196_confd_newa_EMwidth")).size(), 62u * 26u);
  // Header and one block of 1000 rows for the one column at log10(G_S/G_N) = 0.3.
  auto curve = lines_of(file("work/pout_GOE_plot_fig2_confd_newf.txt"));
  ASSERT_EQ(curve.size(), 1001u);
  EXPECT_EQ(curve[0], "G/level  Pout");
  EXPECT_EQ(curve[1].rfind("-4.000000  ", 0), 0u) << curve[1];
  // The converted 151Tb tables, and the copies the evaluators read without the blank
  // that follows the last newline of the b table.
  for (char c : {'a', 'b', 'c', 'd'})
    EXPECT_EQ(lines_of(file(std::string("tb151_convert/new_151tb_") + c + ".act")).size(),
              c == 'b' ? 729u : 728u);
  std::string b = file("work/tb151b_action.act");
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back(), '\n');
  EXPECT_EQ(lines_of(b).size(), 728u);
  // Width tables: a header and one line per cell of the 151Tb configuration a.
  auto ratios = lines_of(file("work/ratios_confa_zerofixed.txt"));
  ASSERT_GT(ratios.size(), 1u);
  EXPECT_EQ(ratios[0].rfind("exc  spin  first_ratio", 0), 0u);
}

TEST_F(ChainQuick, DrawsThePlots) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  for (const char* png :
       {"pout_vs_spin_pb196.png", "goe_table_pb196.png", "decayout_curve_tb151.png"}) {
    std::string data = file(png);
    ASSERT_GT(data.size(), 8u) << png;
    EXPECT_EQ(data.substr(1, 3), "PNG") << png;
  }
}

// A broken input stops the chain before any step runs: the program that would read it
// checks it first (--check) and its message comes back with the config key and path.
TEST_F(ChainQuick, BrokenInputStopsTheChainBeforeAnyStep) {
  std::string in = box_->root() + "/inputs";
  std::string cp = "mkdir -p '" + in + "' && cp '" + SOURCE_DIR + "'/examples/* '" + in +
                   "' && printf '\\n' >> '" + in + "/tb151c.total'";
  ASSERT_EQ(std::system(cp.c_str()), 0);
  ScriptRun r = run_script(box_->root(), "EXAMPLE_INPUT_DIR='" + in + "'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("sd_study: [tb151] minima_c = tb151c.total: line 100: expected 6 "
                       "numbers, read 0\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("emwidth_pb196a "), std::string::npos) << r.out;  // no step line
  EXPECT_EQ(r.out.find("run directory"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("goe_pout"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("chain finished"), std::string::npos) << r.out;
}

}  // namespace
