// The action-table converters of the suite: one constant record each (programs.cpp). A
// program is built from programs/main.cpp with its name (sd_add_program in
// CMakeLists.txt) and runs the record of that name; tests take the same records.
#pragma once
#include <array>
#include <string_view>

#include "program_readers.h"
#include "spin_shift.h"

namespace spin_shift {

extern const ConverterConfig kSpinShiftTb151;  // the four 151Tb tables a .. d

const std::array<const ConverterConfig*, 1>& all_programs();

// The record whose help.name is `name`; nullptr when there is none.
const ConverterConfig* find_program(std::string_view name);

// The readers of the record's action tables, in the order the program reads them.
tables::ProgramReaders readers_of(const ConverterConfig& record);

}  // namespace spin_shift
