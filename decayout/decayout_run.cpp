#include "decayout_run.h"

#include "decayout_closed.h"
#include "decayout_lookup.h"
#include "decayout_tables.h"

namespace decayout {

int run_decayout(const Config& cfg) {
  clear_tables();
  if (!read_tables(cfg)) return 1;
  if (cfg.evaluation == Evaluation::goe_lookup) return run_goe_evaluator(cfg);
  return run_closed_formula(cfg);
}

}  // namespace decayout
