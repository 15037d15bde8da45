// The list of engines as data for the study tool: goe_pout --list-engines.
#pragma once
#include <string>

#include "engine.h"
#include "json_writer.h"

namespace goe {

// A number of an option's description as JSON (null where there is none).
void write_option_number(common::JsonWriter& json, const OptionNumber& number);

// The document of --list-engines: the program, its version line (as --version prints
// it, without the line end), the default engine and every engine of engine_kinds() with
// its help, whether it takes a seed and shares its work over MPI ranks (never in a
// program built without MPI: with_mpi false), and its options.
std::string engines_json(const std::string& version, bool with_mpi);

}  // namespace goe
