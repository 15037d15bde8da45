// goe_pout --summary FILE: the JSON document of what a run decided and counted, read
// back and held against the run's own tables, orders file and standard error; written
// only by a run that succeeds.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../common/json_value.h"
#include "run_program.h"

namespace {

using Value = testing_support::JsonValue;
using testing_support::RunResult;
using testing_support::Sandbox;

Value read_summary(const Sandbox& box, const std::string& name = "summary.json") {
  Value v;
  std::string error;
  EXPECT_TRUE(testing_support::JsonParser::parse(box.read(name), &v, &error))
      << error << box.read(name);
  return v;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> texts(const Value& array) {
  std::vector<std::string> t;
  for (const Value& item : array.items) t.push_back(item.text);
  return t;
}

// A fast run: the sizes of the deck, every point at the deck's nn, no engine option, the
// finite-size warning as standard error shows it; and the run itself unchanged by the
// added output (standard output and error, tables).
TEST(Summary, FastRunStatesTheDeckAndItsWarnings) {
  // x reaches 2 with nn = 10: beyond the finite-size limit.
  const char* deck = "3 10\n-1 2 1\n-1 0 0.5\n0 1 0 1 0 0\n";
  Sandbox plain, box;
  const RunResult without = plain.run("goe_pout", deck);
  const RunResult run = box.run_with_args("goe_pout", {"--summary", "summary.json"}, deck);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, without.out);
  EXPECT_EQ(run.err, without.err);
  for (const char* file : {"fort.13", "fort.14"}) EXPECT_EQ(box.read(file), plain.read(file));
  const Value s = read_summary(box);
  EXPECT_EQ(s.keys(),
            (std::vector<std::string>{"format", "program", "version", "engine", "engine_options",
                                      "nn", "nstep", "outer_points", "inner_points", "finite_size",
                                      "points", "points_short", "limit_cells", "warnings"}));
  EXPECT_EQ(s["version"].text + "\n", box.run_with_args("goe_pout", {"--version"}).out);
  EXPECT_EQ(s["engine"].text, "fast");
  EXPECT_TRUE(s["engine_options"].members.empty());
  EXPECT_EQ(s["nn"].text, "10");
  EXPECT_EQ(s["nstep"].text, "3");
  EXPECT_EQ(s["outer_points"].text, "4");
  EXPECT_EQ(s["inner_points"].text, "3");
  ASSERT_EQ(s["points"].items.size(), 4u);
  for (size_t ix = 0; ix < 4; ++ix) {
    const Value& p = s["points"].items[ix];
    EXPECT_EQ(p["x"].number, -1.0 + (double)ix);
    EXPECT_EQ(p["nn"].text, "10");
    EXPECT_EQ(p["limit_cells"].text, "0");
    EXPECT_FALSE(p["short"].boolean);
  }
  EXPECT_EQ(s["points_short"].text, "0");
  const std::vector<std::string> err = lines_of(run.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(s["finite_size"]["message"].text, err[0]);
  EXPECT_EQ(s["finite_size"]["y"].number, 0.0);
  EXPECT_NEAR(s["finite_size"]["x_limit"].number, std::log10(2.0 * 10 / (2 * std::sqrt(3.0))),
              1e-12);
  EXPECT_EQ(texts(s["warnings"]), err);  // every added line here is a warning

  // A deck within the limit: no finite-size object, no warning.
  Sandbox quiet;
  ASSERT_EQ(quiet
                .run_with_args("goe_pout", {"--summary", "summary.json"},
                               "2 10\n-1 0 1\n-1 0 1\n0 1 0 1 0 0\n")
                .status,
            0);
  const Value q = read_summary(quiet);
  EXPECT_EQ(q["finite_size"].kind, Value::Kind::null);
  EXPECT_TRUE(q["warnings"].items.empty());
}

// The ensemble engine's unbiased mode: the nn of every point, the cells the
// large-spreading-width limit takes and the point short of the target, as the orders
// file and standard error say them.
TEST(Summary, UnbiasedRunCountsLimitCellsAndShortPoints) {
  const char* deck = "4 20\n0 2 1\n-1 0 1\n0 1 0 1 0 0\n";
  Sandbox box;
  const RunResult run =
      box.run_with_args("goe_pout",
                        {"--engine", "ensemble", "--bias-target", "0.004", "--max-nn", "200",
                         "--orders", "nn", "--summary", "summary.json"},
                        deck);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(box.read("nn"), "0.00000 200\n1.00000 184\n2.00000 2147483647\n");
  const Value s = read_summary(box);
  EXPECT_EQ(s["engine"].text, "ensemble");
  EXPECT_EQ(s["engine_options"].keys(),
            (std::vector<std::string>{"seed", "bias_target", "max_nn"}));
  EXPECT_EQ(s["engine_options"]["seed"].text, "20261214");
  EXPECT_EQ(s["engine_options"]["bias_target"].text, "0.004");
  EXPECT_EQ(s["engine_options"]["max_nn"].text, "200");
  const struct {
    const char* nn;
    const char* limit_cells;
    bool short_of_target;
  } expected[] = {{"200", "0", true}, {"184", "0", false}, {"20", "2", false}};
  ASSERT_EQ(s["points"].items.size(), 3u);
  for (size_t ix = 0; ix < 3; ++ix) {
    const Value& p = s["points"].items[ix];
    EXPECT_EQ(p["nn"].text, expected[ix].nn) << ix;
    EXPECT_EQ(p["limit_cells"].text, expected[ix].limit_cells) << ix;
    EXPECT_EQ(p["short"].boolean, expected[ix].short_of_target) << ix;
  }
  EXPECT_EQ(s["points_short"].text, "1");
  EXPECT_EQ(s["limit_cells"].text, "2");
  const std::vector<std::string> warnings = texts(s["warnings"]);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.back(),
            "goe_pout: ensemble: x = 0: the bias target 0.004 is not reached at the largest nn "
            "allowed (200)");
  for (const std::string& line : warnings)
    EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << line;
  // The engine's notes (the nn of a point, the cells from the limit) are not warnings.
  for (const std::string& line : warnings)
    EXPECT_TRUE(line.find("ensemble: x = ") == std::string::npos ||
                line.find("bias target") != std::string::npos)
        << line;

  // --sampled-only: every option given is in effect, the flag as true.
  Sandbox sampled;
  ASSERT_EQ(sampled
                .run_with_args("goe_pout",
                               {"--engine", "ensemble", "--bias-target", "0.004", "--seed", "5",
                                "--sampled-only", "--summary", "summary.json"},
                               deck)
                .status,
            0);
  const Value o = read_summary(sampled)["engine_options"];
  EXPECT_EQ(o.keys(), (std::vector<std::string>{"seed", "bias_target", "sampled_only"}));
  EXPECT_EQ(o["seed"].text, "5");
  EXPECT_TRUE(o["sampled_only"].boolean);
}

// The names in a directory that begin with a dot (temporary files), but . and ..
std::vector<std::string> hidden_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name[0] == '.' && name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// A run that fails, before its tables or in the middle of them, leaves an earlier
// summary as it was and no temporary file beside it.
TEST(Summary, FailedRunLeavesAnEarlierSummary) {
  const struct {
    const char* name;
    const char* deck;
    std::vector<std::string> engine;
    bool dump_blocked;
  } cases[] = {
      {"deck_ends_early", "3 5\n-1 1 0.5\n", {}, false},
      {"mesh_over_limit", "3 5\n-1 1 0.5\n-2 2 0.0001\n0 1 0 1 0 0\n", {}, false},
      {"engine_refuses_rule_e",
       "3 5\n-1 1 0.5\n-2 2 0.5\n0 0 0 0 0 0\n",
       {"--engine", "ensemble"},
       false},
      {"dump_fails_mid_run", "3 5\n-1 1 0.5\n-2 2 0.5\n0 1 0 1 0 0\n", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write("summary.json", "earlier\n");
    if (c.dump_blocked) {
      ASSERT_EQ(std::system(("mkdir '" + box.work() + "/fort.12'").c_str()), 0);
    }
    std::vector<std::string> args = c.engine;
    args.insert(args.end(), {"--summary", "summary.json"});
    const RunResult run = box.run_with_args("goe_pout", args, c.deck);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(box.read("summary.json"), "earlier\n");
    EXPECT_EQ(hidden_files(box.work()), std::vector<std::string>());
  }
}

// The summary may not replace a file of the run nor another added output.
TEST(Summary, MayNotNameAFileOfTheRun) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--summary", "fort.13"},
        std::vector<std::string>{"--summary", "fort.12"},
        std::vector<std::string>{"--summary", "x", "--orders", "x"},
        std::vector<std::string>{"--standard-error", "./x", "--summary", "x"}}) {
    Sandbox box;
    const RunResult run = box.run_with_args("goe_pout", args, "2 5\n0 0 1\n0 0 1\n0 1 0 1 0 0\n");
    EXPECT_EQ(run.status, 2) << args[1];
    EXPECT_NE(run.err.find("--summary"), std::string::npos) << run.err;
    EXPECT_FALSE(box.exists("fort.13"));
  }
}

}  // namespace
