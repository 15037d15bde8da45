// The EM-width programs of the suite: one constant record each (programs.cpp). A program
// is built from programs/main.cpp with its name (sd_add_program in CMakeLists.txt) and
// runs the record of that name; tests and fuzz targets take the same records.
#pragma once
#include <array>
#include <string_view>

#include "emwidth.h"

namespace emwidth {

extern const EmWidthConfig kEmwidthPb196a;       // 196Pb a: all ND minima, check file
extern const EmWidthConfig kEmwidthPb196dSd24;   // 196Pb d: only the minima numbered 24
extern const EmWidthConfig kEmwidthPb196dDen10;  // 196Pb d: ND parameter A/10.15
extern const EmWidthConfig kEmwidthTb151c;       // 151Tb c: one line per minimum

// Every record above, in the order the programs are listed in the README.
const std::array<const EmWidthConfig*, 4>& all_programs();

// The record whose help.name is `name`; nullptr when there is none.
const EmWidthConfig* find_program(std::string_view name);

}  // namespace emwidth
