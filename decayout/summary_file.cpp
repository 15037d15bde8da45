/*
 * Turns a run's Summary into one JSON object: the counts, each unset action cell, the optional
 * short-action and trust objects (null when absent), the summary line, then the warnings. The
 * warnings array joins the run's own warnings with the unset-action text split into lines, so it
 * follows the order of standard error.
 */
#include "summary_file.h"

#include <cmath>

#include "json_writer.h"

namespace decayout {

namespace {

// The lines of `text`, each without its line end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  // Each line ends at the next '\n' or at the end of the text, and a final '\n' adds no empty
  // line: "a\n\nb\n" gives "a", "", "b", and empty text gives no lines.
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// Called only when the summary has trust_reported set; nn is one integer only when the sample has
// no per-point orders.
void write_trust(const Summary& s, common::JsonWriter* json) {
  json->begin_object();
  json->key("nn");
  if (s.sample.point_orders.empty())
    json->integer(s.sample.nn);
  else
    json->null();  // an order per outer point: the orders file
  json->key("nstep").integer(s.sample.nstep);
  json->key("beyond_x_limit").integer(s.beyond_limit);
  json->key("limit_cells").integer(s.limit_cells);
  json->key("clamped_below_x").integer(s.below_x);
  json->key("clamped_above_x").integer(s.above_x);
  json->key("clamped_below_y").integer(s.below_y);
  json->key("clamped_above_y").integer(s.above_y);
  json->key("max_lookup_error").real(s.max_lookup_error);
  json->end_object();
}

}  // namespace

std::string summary_document(const common::ProgramHelp& help, const Summary& s) {
  common::JsonWriter json;
  json.begin_object();
  json.key("format").integer(1);
  json.key("program").string(help.name);
  json.key("version").string(common::version_line(help));
  json.key("cells").integer(s.cells);
  json.key("clamped").integer(s.clamped);
  json.key("nan_cells").integer(s.nan_cells);
  json.key("unset_action_cells").integer(s.unset_actions);
  json.key("unset_action_cells_listed").begin_array();
  for (const auto& [e_mev, spin] : s.unset_cells) {
    // The spin becomes an integer only when it is finite, whole and below 1e9 in size, which keeps
    // the cast in range: 4.0 is written 4, while 4.5 stays a real.
    json.begin_object().key("E_MeV").real(e_mev).key("spin");
    // 196Pb's spins are whole: written as integers, as the agreed format shows them.
    if (std::isfinite(spin) && spin == std::floor(spin) && std::fabs(spin) < 1e9)
      json.integer((long long)spin);
    else
      json.real(spin);
    json.end_object();
  }
  json.end_array();
  json.key("action_table_short");
  if (const auto& short_action = s.action_table_short) {
    json.begin_object();
    json.key("last_spin_index").integer(short_action->last_spin_index);
    json.key("emwidth_last_spin_index").integer(short_action->emwidth_last_spin_index);
    json.key("from_spin_index").integer(short_action->from_spin_index);
    json.key("to_spin_index").integer(short_action->to_spin_index);
    json.end_object();
  } else {
    json.null();
  }
  json.key("trust");
  if (s.trust_reported)
    write_trust(s, &json);
  else
    json.null();
  // The line from summary_line ends with a line end, which the next step drops before storing it.
  std::string line = summary_line(help.name, s);
  line.pop_back();  // its line end
  json.key("summary_line").string(line);
  // In the order of standard error: the run's own, then the unset-action lines.
  json.key("warnings").begin_array();
  for (const std::string& warning : s.warnings) json.string(warning);
  for (const std::string& warning : lines_of(unset_action_lines(help.name, s)))
    json.string(warning);
  json.end_array();
  json.end_object();
  return json.text();
}

}  // namespace decayout
