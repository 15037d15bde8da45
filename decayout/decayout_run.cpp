#include "decayout_run.h"

#include "decayout_closed.h"
#include "decayout_lookup.h"
#include "decayout_tables.h"

namespace decayout {

int run_decayout(const Config& cfg, const RunRequest& request, Summary* summary) {
  clear_tables();
  std::optional<ActionTableShort> short_action;
  std::string short_warning;
  if (!read_tables(cfg, &short_action, &short_warning)) return 1;
  // Only the programs that read a GOE table offer --pout-error (programs.cpp).
  const bool errors = request.pout_error && cfg.evaluation == Evaluation::goe_lookup;
  if (errors && !read_pout_error(cfg, request.pout_error)) return 1;
  if (request.check)
    return CellReport(request).load_orders(cfg.goe_table, goe_rows, goe_row_x) ? 0 : 1;
  CellReport report(request);
  const int status = cfg.evaluation == Evaluation::goe_lookup
                         ? run_goe_evaluator(cfg, errors, &report)
                         : run_closed_formula(cfg, &report);
  *summary = report.summary();
  // The action table's warning came first on standard error, before the report existed.
  summary->action_table_short = short_action;
  if (short_action) summary->warnings.insert(summary->warnings.begin(), short_warning);
  return status;
}

}  // namespace decayout
