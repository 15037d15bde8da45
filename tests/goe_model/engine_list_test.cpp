// Every engine of the list goe_pout offers (engine_kinds()), run by name with
// `goe_pout --engine NAME`: an exact engine writes the straightforward program's bytes
// (exit status, standard output and error, fort.13, fort.14, fort.12) on decks that
// cover the switches; every engine writes tables with the deck's mesh lines and one
// header line per outer point. An engine added to the list is taken up here without a
// line of this file changing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "goe_pout.h"
#include "run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::Sandbox;

// Relative to build/bin, where Sandbox finds programs.
const char kReference[] = "../bench/goe_pout_reference";

struct NamedDeck {
  std::string name, deck;
  bool every_engine_samples;  // else an engine that samples the ensemble may refuse it
};

struct EngineDeck {
  std::string engine;
  bool exact;
  NamedDeck deck;
};

std::vector<EngineDeck> every_engine_on_decks() {
  // Gaussian draws (every engine takes them), both scales and coupling modes, the
  // weight dump in both forms.
  const std::vector<NamedDeck> decks = {
      {"rule_g_text_dump", "4 33\n-2 0 1\n-1 1 0.3\n0 1 1 1 0 0\n", true},
      {"alt_scale_fixed", "3 25\n-1 1 1\n-1 1 0.5\n0 1 0 1 1 1\n", true},
      {"rule_e", "5 17\n-1 1 0.5\n-2 2 0.5\n0 0 0 0 0 0\n", false},
  };
  std::vector<EngineDeck> cases;
  for (const goe::EngineKind& kind : goe::engine_kinds())
    for (const NamedDeck& deck : decks) cases.push_back({kind.name, kind.exact, deck});
  return cases;
}

// The lines of a table that are not values: the two mesh lines and every outer point's
// header line (x and 10^x, the second field in E notation; values are in F notation).
std::vector<std::string> layout_lines(const std::string& table) {
  std::istringstream in(table);
  std::vector<std::string> lines;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    if (n < 2 || second.find('E') != std::string::npos) lines.push_back(line);
  }
  return lines;
}

class EngineList : public ::testing::TestWithParam<EngineDeck> {};

TEST_P(EngineList, ExactEnginesWriteTheReferenceBytesEveryEngineItsLayout) {
  const EngineDeck& c = GetParam();
  Sandbox ref_box;
  const RunResult ref = ref_box.run(kReference, c.deck.deck);
  ASSERT_EQ(ref.status, 0) << ref.err;
  Sandbox box;
  const RunResult run = box.run_with_args("goe_pout", {"--engine", c.engine}, c.deck.deck);
  if (!c.exact && !c.deck.every_engine_samples && run.status != 0) {
    // An engine that samples the ensemble another way may refuse a deck outside its
    // ensemble (rule E): status 1, a message that names it, before any table.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("goe_pout: the " + c.engine + " engine "), std::string::npos) << run.err;
    EXPECT_FALSE(box.exists("fort.13"));
    EXPECT_FALSE(box.exists("fort.14"));
    return;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  if (c.exact) {
    EXPECT_EQ(run.out, ref.out);
    EXPECT_EQ(run.err, ref.err);
    for (const char* file : {"fort.13", "fort.14", "fort.12"})
      EXPECT_TRUE(box.read(file) == ref_box.read(file)) << file;
  }
  for (const char* file : {"fort.13", "fort.14"})
    EXPECT_EQ(layout_lines(box.read(file)), layout_lines(ref_box.read(file))) << file;
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineList, ::testing::ValuesIn(every_engine_on_decks()),
                         [](const ::testing::TestParamInfo<EngineDeck>& param) {
                           return param.param.engine + "_" + param.param.deck.name;
                         });

// The default is the first of the list, and a name not in the list is a usage error
// that reads no deck and writes nothing.
TEST(EngineChoice, DefaultIsFastAndUnknownNameIsAUsageError) {
  EXPECT_STREQ(goe::default_engine_kind().name, "fast");
  Sandbox box;
  const RunResult run =
      box.run_with_args("goe_pout", {"--engine", "fastest"}, "3 5\n0 0 1\n0 0 1\n0 0 0 1 0 0\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no engine named 'fastest'"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(box.exists("fort.13"));
  const RunResult help = box.run_with_args("goe_pout", {"--help"});
  for (const goe::EngineKind& kind : goe::engine_kinds())
    EXPECT_NE(help.out.find(std::string(kind.name) + ": "), std::string::npos) << kind.name;
}

}  // namespace
