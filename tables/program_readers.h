// The table readers of one program, as its record configures them: the names it opens
// and the store shapes and scales it reads each table into. Every subsystem gives them
// for its records (readers_of), so that the program, its fuzz targets and its bad-input
// tests read each table the same way and nothing retypes a name or a shape.
#pragma once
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

}  // namespace tables
