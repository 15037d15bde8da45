// The summary file (--summary FILE) of the evaluators, end to end: its counts are those
// of the summary line on standard error, its warnings the run's warning lines in their
// order; it is written only by a run that succeeds, and a failed run or a check leaves
// an earlier one as it was.
//
// decayout_pb196a on the inputs of pb196a_fixture.h, changed so that the run meets each
// case the file reports: spins 0 .. 5 in the EMwidth table but an action table ending at
// spin 2 (spin 4 is not evaluated), a cell with rho_ND = 1e6 (x = 4.9: clamped above the
// mesh and beyond the finite-size limit), a cell with rho_ND = nan (a NaN cell), and
// actions set at 0 and 0.2 MeV of spin 0 and at 0 MeV of spin 2 only (49 unset cells).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "../common/json_value.h"
#include "pb196a_fixture.h"
#include "run_program.h"

namespace {

using testing_support::JsonParser;
using testing_support::JsonValue;
using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

std::string emwidth_with_cases() {
  std::string t;
  char line[256];
  for (int s = 5; s >= 0; --s)
    for (int e = 0; e <= 5000; e += 200) {
      const char* rho_nd =
          s == 0 && e == 400 ? "1000000.000000" : (s == 2 && e == 600 ? "-nan" : "1.000000");
      std::snprintf(line, sizeof line, " %f  %d  %12.10f  %12.10f  %12.10f  %f  %s  %f\n",
                    (double)s, e, 0.25, 0.75, 1.0, 1.0, rho_nd, 1.0);
      t += line;
    }
  return t;
}

void write_cases(Sandbox& box) {
  write_pb196a_inputs(box);
  box.write("pb196_confa_EMwidth", emwidth_with_cases());
  box.write("../pb196a_action.act", "0.0  0  0.0\n0.2  0  0.0\n0.0  2  0.0\n");
}

JsonValue parsed(const std::string& text) {
  JsonValue doc;
  std::string error;
  EXPECT_TRUE(JsonParser::parse(text, &doc, &error)) << error;
  return doc;
}

long as_int(const JsonValue& v) { return std::stol(v.text); }

// The counts of the summary line, in its order: clamped, cells, unset actions, NaN cells,
// then (with the trust part) beyond, clamped x below, above, clamped y below, above.
std::vector<long> summary_line_counts(const std::string& line) {
  static const std::regex counts(
      "summary: (\\d+) of (\\d+) cells clamped to the GOE mesh edge, (\\d+) action cells in the "
      "visited range set by no line \\(S = 0 used\\), (\\d+) NaN cells(; trust: (\\d+) cells "
      "beyond the finite-size limit x_limit \\(nn [^)]*\\), clamped x below (\\d+) above (\\d+), "
      "clamped y below (\\d+) above (\\d+), largest lookup error (\\S+))?$");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(line, m, counts)) << line;
  std::vector<long> v;
  for (int k : {1, 2, 3, 4, 6, 7, 8, 9, 10})
    if (m[k].matched) v.push_back(std::stol(m[k]));
  return v;
}

TEST(SummaryFile, CountsAreTheSummaryLines) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool trust;
    const char* nn;    // trust.nn: "201", or "" for null (an orders file)
    long limit_cells;  // cells of rows that take the large-spreading-width limit
  } cases[] = {
      {"no trust counts", {}, false, "", 0},
      {"one order",
       {"--csv", "cells.csv", "--goe-order", "201", "--goe-realisations", "100"},
       true,
       "201",
       0},
      // Row 3, read by every cell on the mesh (50 of them), takes the limit.
      {"orders per outer point",
       {"--csv", "cells.csv", "--goe-orders", "orders", "--goe-realisations", "100"},
       true,
       "",
       50},
  };
  for (const auto& c : cases) {
    Sandbox box;
    write_cases(box);
    box.write("orders",
              "-5.00000 25\n-4.00000 50\n-3.00000 100\n-2.00000 2147483647\n-1.00000 200\n");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--summary", "summary.json"});
    const RunResult r = box.run_with_args("decayout_pb196a", args);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    const std::vector<std::string> err = lines_of(r.err);
    const JsonValue doc = parsed(box.read("summary.json"));
    EXPECT_EQ(doc.keys(), (std::vector<std::string>{
                              "format", "program", "version", "cells", "clamped", "nan_cells",
                              "unset_action_cells", "unset_action_cells_listed",
                              "action_table_short", "trust", "summary_line", "warnings"}))
        << c.what;
    EXPECT_EQ(doc["format"].text, "1");
    EXPECT_EQ(doc["program"].text, "decayout_pb196a");
    EXPECT_EQ(doc["summary_line"].text, err.back()) << c.what;

    // The counts, held against the line and against the inputs.
    std::vector<long> from_doc = {as_int(doc["clamped"]), as_int(doc["cells"]),
                                  as_int(doc["unset_action_cells"]), as_int(doc["nan_cells"])};
    EXPECT_EQ(from_doc, (std::vector<long>{1, 52, 49, 1})) << c.what;
    const JsonValue& trust = doc["trust"];
    EXPECT_EQ(trust.is_null(), !c.trust) << c.what;
    if (c.trust) {
      for (const char* key : {"beyond_x_limit", "clamped_below_x", "clamped_above_x",
                              "clamped_below_y", "clamped_above_y"})
        from_doc.push_back(as_int(trust[key]));
      EXPECT_EQ(trust.keys(),
                (std::vector<std::string>{"nn", "nstep", "beyond_x_limit", "limit_cells",
                                          "clamped_below_x", "clamped_above_x", "clamped_below_y",
                                          "clamped_above_y", "max_lookup_error"}));
      EXPECT_EQ(*c.nn ? trust["nn"].text : "null", *c.nn ? c.nn : "null");
      EXPECT_EQ(trust["nn"].is_null(), !*c.nn);
      EXPECT_EQ(as_int(trust["nstep"]), 100);
      EXPECT_EQ(as_int(trust["limit_cells"]), c.limit_cells) << c.what;
      EXPECT_EQ(as_int(trust["beyond_x_limit"]), 1) << c.what;
      EXPECT_EQ(as_int(trust["clamped_above_x"]), 1) << c.what;
    }
    EXPECT_EQ(from_doc, summary_line_counts(err.back())) << c.what;

    // Every cell whose action no line set: the first at 0.4 MeV of spin 0.
    const JsonValue& listed = doc["unset_action_cells_listed"];
    ASSERT_EQ(listed.items.size(), 49u) << c.what;
    EXPECT_EQ(listed.items[0].keys(), (std::vector<std::string>{"E_MeV", "spin"}));
    EXPECT_EQ(listed.items[0]["E_MeV"].number, 0.4);
    EXPECT_EQ(listed.items[0]["spin"].number, 0.0);
    EXPECT_EQ(listed.items[48]["spin"].text, "2");  // a whole spin as an integer

    const JsonValue& short_action = doc["action_table_short"];
    EXPECT_EQ(as_int(short_action["last_spin_index"]), 2);
    EXPECT_EQ(as_int(short_action["emwidth_last_spin_index"]), 5);
    EXPECT_EQ(as_int(short_action["from_spin_index"]), 4);
    EXPECT_EQ(as_int(short_action["to_spin_index"]), 4);

    // The warnings: lines of standard error in their order, the action table's first,
    // the unset-action lines last (ten named and one for the rest).
    const std::vector<JsonValue>& warnings = doc["warnings"].items;
    ASSERT_EQ(warnings.size(), 1u + 1u + 1u + 11u) << c.what;
    EXPECT_NE(warnings.front().text.find("../pb196a_action.act: warning: its last line"),
              std::string::npos);
    EXPECT_NE(warnings[1].text.find("outside the part of"), std::string::npos);
    EXPECT_NE(warnings[2].text.find("not a number, no decay-out probability"), std::string::npos);
    EXPECT_EQ(warnings.back().text, "decayout_pb196a: and 39 more action cells set by no line");
    size_t at = 0;
    for (const JsonValue& w : warnings) {
      while (at < err.size() && err[at] != w.text) ++at;
      EXPECT_LT(at, err.size()) << "not on standard error in this order: " << w.text;
    }
  }
}

// A run that fails (a GOE table value that is no probability), a check, and a name the
// run cannot write: the earlier summary stays as it was.
TEST(SummaryFile, OnlyARunThatSucceedsWritesIt) {
  Sandbox box;
  write_cases(box);
  box.write("summary.json", "earlier\n");
  box.write("../p.out", goe_table(" 0.50000"));
  RunResult r = box.run_with_args("decayout_pb196a", {"--summary", "summary.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(box.read("summary.json"), "earlier\n");

  box.write("../p.out", goe_table());
  r = box.run_with_args("decayout_pb196a", {"--summary", "summary.json", "--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("summary.json"), "earlier\n");

  // A directory in the way: no table is written either.
  r = box.run_with_args("decayout_pb196a", {"--summary", "no/such/dir/summary.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no/such/dir/summary.json"), std::string::npos) << r.err;
  EXPECT_FALSE(box.exists("pouta_11.table"));

  r = box.run_with_args("decayout_pb196a", {"--summary", "summary.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(parsed(box.read("summary.json"))["cells"].text, "52");
}

// The summary is an added output like the CSV: the two may not name one file, plainly or
// through a link (the guard against the run's own files is in output_faults_test).
TEST(SummaryFile, NamesNoOtherAddedOutput) {
  for (const char* name : {"cells.csv", "link"}) {
    Sandbox box;
    write_cases(box);
    ASSERT_EQ(symlink("cells.csv", (box.work() + "/link").c_str()), 0);
    const RunResult r =
        box.run_with_args("decayout_pb196a", {"--csv", "cells.csv", "--summary", name});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines_of(r.err).at(0), std::string("decayout_pb196a: options --csv and --summary "
                                                 "name the same file '") +
                                         name + "'");
    EXPECT_FALSE(box.exists("cells.csv"));
  }
}

// The closed formula's evaluator and the curve write theirs too: no GOE sample there,
// so no trust counts.
TEST(SummaryFile, EveryEvaluatorWritesOne) {
  Sandbox d;
  d.write("pb196_confd_EMwidth", emwidth_table());
  d.write("pb196d_action.act", "0.0  1  0.0\n");
  RunResult r = d.run_with_args("decayout_pb196d", {"--summary", "s.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  JsonValue doc = parsed(d.read("s.json"));
  EXPECT_EQ(doc["program"].text, "decayout_pb196d");
  EXPECT_EQ(doc["summary_line"].text, lines_of(r.err).back());
  EXPECT_TRUE(doc["trust"].is_null());
  EXPECT_TRUE(doc["action_table_short"].is_null());
  EXPECT_EQ(as_int(doc["cells"]), 26);

  Sandbox c;
  std::string em;
  for (int e = 0; e <= 5000; e += 200)
    em += " 10.000000  " + std::to_string(e) +
          "  0.5000000000  0.5000000000  1.0000000000  1.000000  10.000000  1.000000\n";
  c.write("tb151_confb_EMwidth_zerofixed", em);
  c.write("tb151b_action.act", "0.0  10.5  0.0\n");
  // sf mesh -0.1 .. 0.4 step 0.1: column 4 (sf 0.3) lies in the curve's window.
  std::string goe = "  -2.00000  0.00000  1.00000\n  -0.10000  0.40000  0.10000\n";
  for (const char* h : {"-2.00000", "-1.00000", "0.00000"})
    goe += std::string("     ") + h +
           "  0.10000E-01\n -0.10000 -0.20000 -0.30103 -0.30103 -0.50000\n -0.60000\n";
  c.write("p_tb151.out", goe);
  r = c.run_with_args("decayout_curve_tb151b", {"--summary", "s.json", "--csv", "cells.csv",
                                                "--goe-order", "20", "--goe-realisations", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  doc = parsed(c.read("s.json"));
  EXPECT_EQ(doc["program"].text, "decayout_curve_tb151b");
  EXPECT_EQ(as_int(doc["cells"]), 3);
  EXPECT_EQ(as_int(doc["trust"]["nn"]), 20);
  EXPECT_EQ(doc["summary_line"].text, lines_of(r.err).back());
}

}  // namespace
