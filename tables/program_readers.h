// The table readers of one program, as its record configures them: the names it opens
// and the store shapes and scales it reads each table into. Every subsystem gives them
// for its records (readers_of), so that the program, its fuzz targets and its bad-input
// tests read each table the same way and nothing retypes a name or a shape.
#pragma once
#include <string>
#include <vector>

#include "action_table.h"
#include "emwidth_table.h"
#include "goe_table.h"

namespace tables {

struct ProgramReaders {
  std::vector<EmwidthReader> emwidth;
  std::vector<ActionReader> action;
  std::vector<GoeReader> goe;
};

enum class TableCheck { reads, fails, not_an_input };

// Reads the table named `name` (as the program opens it) with the reader the program
// configures for it, into a scratch store of its store's shape, echoing nothing: the
// messages of a problem are those of a run. not_an_input when no reader has that name.
TableCheck check_table(const ProgramReaders& readers, const std::string& name);

// The names of the tables the readers open, in the order emwidth, action, GOE.
std::vector<std::string> table_names(const ProgramReaders& readers);

}  // namespace tables
