// The summary file of an evaluator (--summary FILE): what a successful run counted and
// decided, as one JSON document the study tool reads instead of the wording of the
// summary line on standard error. Members, in order:
//   format (1), program, version (as --version prints it),
//   cells, clamped, nan_cells, unset_action_cells (the counts of the summary line),
//   unset_action_cells_listed: [{"E_MeV", "spin"} of every cell whose action no line set],
//   action_table_short: null, or {last_spin_index, emwidth_last_spin_index,
//                       from_spin_index, to_spin_index} when the action table ends below
//                       the EMwidth table's spins,
//   trust: null, or (a run with --csv and the GOE sample) {nn (null with an orders file),
//          nstep, beyond_x_limit, limit_cells, clamped_below_x, clamped_above_x,
//          clamped_below_y, clamped_above_y, max_lookup_error},
//   summary_line: the summary line of standard error, without its line end,
//   warnings: every warning line the run wrote on standard error, in order.
#pragma once
#include <string>

#include "cell_report.h"
#include "command_line.h"

namespace decayout {

// The document of a run of `help.name` with the counts `summary` (no line end).
std::string summary_document(const common::ProgramHelp& help, const Summary& summary);

}  // namespace decayout
