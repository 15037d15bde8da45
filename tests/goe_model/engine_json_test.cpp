// `goe_pout --list-engines` read back and held against the engine list and against what
// the program really accepts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../common/json_value.h"
#include "engine.h"
#include "goe_pout.h"
#include "run_program.h"

namespace {

using Value = testing_support::JsonValue;
using testing_support::RunResult;
using testing_support::Sandbox;

// goe_pout --list-engines, read back.
Value engine_list(Sandbox& box) {
  // The listing must exit 0 with an empty error stream. EXPECT rather than ASSERT lets a failed
  // run or parse still return, with whatever Value was filled, so the caller's checks report too.
  const RunResult run = box.run_with_args("goe_pout", {"--list-engines"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Value v;
  std::string error;
  // On a parse failure the message carries both the parser's error and the raw output.
  EXPECT_TRUE(testing_support::JsonParser::parse(run.out, &v, &error)) << error << "\n" << run.out;
  return v;
}

TEST(ListEngines, StatesEveryEngineOfTheListAndItsOptions) {
  Sandbox box;
  const Value doc = engine_list(box);
  // Keys are compared as an ordered vector, so the test fixes both the set of keys and the order
  // keys() yields them in.
  EXPECT_EQ(doc.keys(),
            (std::vector<std::string>{"format", "program", "version", "default", "engines"}));
  EXPECT_EQ(doc["format"].text, "1");
  EXPECT_EQ(doc["program"].text, "goe_pout");
  // The listed version plus a newline must equal the whole --version output byte for byte.
  EXPECT_EQ(doc["version"].text + "\n", box.run_with_args("goe_pout", {"--version"}).out);
  EXPECT_EQ(doc["default"].text, goe::default_engine_kind().name);
  const std::string help = box.run_with_args("goe_pout", {"--help"}).out;
  const std::vector<goe::EngineKind>& kinds = goe::engine_kinds();
  // ASSERT keeps the index e in range below. The listing must follow engine_kinds() element by
  // element, in the same order.
  ASSERT_EQ(doc["engines"].items.size(), kinds.size());
  for (size_t e = 0; e < kinds.size(); ++e) {
    const Value& engine = doc["engines"].items[e];
    const goe::EngineKind& kind = kinds[e];
    EXPECT_EQ(engine.keys(),
              (std::vector<std::string>{"name", "description", "takes_seed", "mpi", "options"}));
    EXPECT_EQ(engine["name"].text, kind.name);
    EXPECT_EQ(engine["description"].text, kind.summary);
    EXPECT_EQ(engine["takes_seed"].boolean, kind.takes_seed()) << kind.name;
    ASSERT_EQ(engine["options"].items.size(), kind.options.size()) << kind.name;
    for (size_t o = 0; o < kind.options.size(); ++o) {
      const Value& option = engine["options"].items[o];
      const std::string flag = option["flag"].text;
      EXPECT_EQ(flag, kind.options[o].flag);
      EXPECT_EQ(option.keys(),
                (std::vector<std::string>{"flag", "key", "value", "type", "default", "min", "max",
                                          "min_exclusive", "requires", "help"}));
      // The key is derived from the flag by dropping its first two characters and turning dashes
      // into underscores, e.g. "--bias-target" becomes "bias_target", the key checked for the
      // ensemble below.
      std::string key = flag.substr(2);
      for (char& c : key)
        if (c == '-') c = '_';
      EXPECT_EQ(option["key"].text, key);
      const std::string type = option["type"].text;
      EXPECT_TRUE(type == "integer" || type == "real" || type == "flag") << type;
      // A null value name means exactly that the option is a flag. Integer and real options name
      // their value.
      EXPECT_EQ(option["value"].kind == Value::Kind::null, type == "flag") << flag;
      // --help must contain a line of two spaces and the flag, followed for non-flags by a space
      // and the listed value name, ending at the newline.
      EXPECT_NE(
          help.find("  " + flag + (type == "flag" ? "\n" : " " + option["value"].text + "\n")),
          std::string::npos)
          << flag;
      EXPECT_FALSE(option["help"].text.empty());
      // Each entry of "requires" must be the key of an option of the same engine.
      for (const Value& needed : option["requires"].items) {
        bool found = false;
        for (const Value& other : engine["options"].items)
          found = found || other["key"].text == needed.text;
        EXPECT_TRUE(found) << flag << " requires " << needed.text;
      }
    }
  }
}

// The ensemble engine as the formats document states it: a seed with its default and
// the full unsigned range, a positive real, and options that go with --bias-target.
TEST(ListEngines, StatesTheEnsembleOptionsAsGoePoutTakesThem) {
  Sandbox box;
  const Value doc = engine_list(box);
  // If several engines carried this name, the last one would be the one checked.
  const Value* ensemble = nullptr;
  for (const Value& engine : doc["engines"].items)
    if (engine["name"].text == "ensemble") ensemble = &engine;
  ASSERT_NE(ensemble, nullptr);
  EXPECT_TRUE((*ensemble)["takes_seed"].boolean);
  const std::vector<Value>& options = (*ensemble)["options"].items;
  // The four options are checked by position, so their listed order is part of what is tested.
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0]["default"].text, "20261214");
  // This is 2^64-1, the whole unsigned 64-bit range.
  EXPECT_EQ(options[0]["max"].text, "18446744073709551615");
  EXPECT_EQ(options[1]["key"].text, "bias_target");
  EXPECT_TRUE(options[1]["min_exclusive"].boolean);
  EXPECT_EQ(options[1]["default"].kind, Value::Kind::null);
  // This is 2^31-1.
  EXPECT_EQ(options[2]["max"].text, "2147483647");
  EXPECT_EQ(options[2]["requires"].items.at(0).text, "bias_target");
  EXPECT_EQ(options[3]["type"].text, "flag");
  EXPECT_EQ(options[3]["default"].kind, Value::Kind::boolean);
}

// A value "one step" beyond a bound as text: the bound itself where it is exclusive.
std::string beyond(const Value& bound, bool exclusive, bool integer, int direction) {
  // An exclusive bound is already outside the range, so it is returned unchanged.
  if (exclusive) return bound.text;
  // 2^64-1 plus one would overflow stoll, so the next integer is returned as literal text.
  if (integer && bound.text == "18446744073709551615") return "18446744073709551616";
  // For example, max "2147483647" with direction 1 gives "2147483648", and min "0" with direction
  // -1 gives "-1".
  if (integer) return std::to_string(std::stoll(bound.text) + direction);
  // Reals step 1e-3 past the bound. to_string prints six decimals, so number 0 with direction -1
  // gives "-0.001000".
  return std::to_string(bound.number + direction * 1e-3);
}

// What the list states of every option's range is what goe_pout takes: a value beyond a
// bound is a usage error (status 2), a value at an inclusive bound is not (goe_pout
// --check may still refuse the run it asks for, with status 1).
TEST(ListEngines, RangesAreTheRangesGoePoutTakes) {
  Sandbox box;
  const Value doc = engine_list(box);
  const std::string deck = "2 5\n-1 1 1\n-1 1 1\n0 0 0 1 0 0\n";
  // Counts bound probes, so a listing with no bounded option fails below instead of passing
  // vacuously.
  int checked = 0;
  for (const Value& engine : doc["engines"].items)
    for (const Value& option : engine["options"].items) {
      const std::string type = option["type"].text;
      if (type == "flag") continue;
      // Every option it goes with, at a value inside its range.
      std::vector<std::string> args = {"--engine", engine["name"].text, "--check"};
      // Each required option gets beyond(min, inclusive, +1): one step inside its minimum, a value
      // in range.
      for (const Value& needed : option["requires"].items)
        for (const Value& other : engine["options"].items)
          if (other["key"].text == needed.text)
            args.insert(args.end(),
                        {other["flag"].text,
                         beyond(other["min"], false, other["type"].text == "integer", 1)});
      // Minimums are probed downward and maximums upward.
      for (const auto& [bound, direction] : {std::pair{"min", -1}, std::pair{"max", 1}}) {
        const Value& limit = option[bound];
        if (limit.kind == Value::Kind::null) continue;
        // Only a minimum can be exclusive. A max is always probed as inclusive.
        const bool exclusive = std::string(bound) == "min" && option["min_exclusive"].boolean;
        // Both probes start from copies of the same base arguments, so they differ only in the
        // tested option.
        std::vector<std::string> out_of_range = args, at_bound = args;
        out_of_range.insert(
            out_of_range.end(),
            {option["flag"].text, beyond(limit, exclusive, type == "integer", direction)});
        const RunResult refused = box.run_with_args("goe_pout", out_of_range, deck);
        EXPECT_EQ(refused.status, 2) << option["flag"].text << " " << out_of_range.back() << "\n"
                                     << refused.err;
        // An exclusive bound is itself refused, so there is no at-bound run for it.
        if (!exclusive) {
          at_bound.insert(at_bound.end(), {option["flag"].text, limit.text});
          const RunResult taken = box.run_with_args("goe_pout", at_bound, deck);
          // Status 1 from --check refusing the run is allowed. Only a usage error (2) fails.
          EXPECT_NE(taken.status, 2) << option["flag"].text << " " << limit.text << "\n"
                                     << taken.err;
        }
        ++checked;
      }
    }
  EXPECT_GT(checked, 0);
}

}  // namespace
