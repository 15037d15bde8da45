// Whole run of a decay-out evaluator: clear the stores, read the tables, evaluate.
#pragma once

#include "cell_report.h"
#include "decayout_config.h"

namespace decayout {

// Returns the program's exit status: 0 on success, 1 after any error that ends the run
// (its message already printed). Output files are created only after every input loaded;
// the cell file and the standard-error table of `request` are the added ones. `summary`
// receives the counts of the cells evaluated.
int run_decayout(const Config& cfg, const RunRequest& request, Summary* summary);

}  // namespace decayout
