// The decay-out evaluators of the suite: one constant record each (programs.cpp), of the
// three kinds of evaluator. A program is built from programs/main.cpp with its name
// (sd_add_program in CMakeLists.txt) and runs the record of that name; tests take the
// same records.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cell_report.h"
#include "command_line.h"
#include "curve.h"
#include "decayout_config.h"
#include "program_readers.h"
#include "width_params.h"

namespace decayout {

extern const Config kDecayoutPb196a;                // 196Pb a: GOE table, even spins
extern const Config kDecayoutPb196b;                // 196Pb b: GOE table, odd spins
extern const Config kDecayoutPb196d;                // 196Pb d: closed formula, 1-keV grid
extern const CurveConfig kDecayoutCurveTb151b;      // 151Tb b: cut through the GOE table
extern const WidthParamsConfig kWidthParamsTb151a;  // 151Tb a: width parameters and ratios

// One program of the subsystem: the record of its kind of evaluator.
using Program = std::variant<const Config*, const CurveConfig*, const WidthParamsConfig*>;

// Every record above, in the order the programs are listed in the README.
const std::array<Program, 5>& all_programs();

// The program whose help.name is `name`; nullptr when there is none.
const Program* find_program(std::string_view name);

const common::ProgramHelp& help_of(const Program& program);

// The readers of the program's tables (program_readers.h), with `goe_table` as the path
// of the GOE table of a program that reads_goe_table_path.
tables::ProgramReaders readers_of(const Program& program, const char* goe_table = "p.out");

// Whether the program reads its GOE table at a path the program supplies (a Config that
// looks its cells up in the GOE table): decayout_pb196a and decayout_pb196b.
bool reads_goe_table_path(const Program& program);

// Whether the program reads a GOE table (a lookup Config, or the curve): those offer
// --pout-error, the table of the standard errors that belong to it.
bool reads_goe_table(const Program& program);

// Whether the program offers --summary FILE (summary_file.h): the decay-out evaluators
// (a Config) and the curve.
bool writes_summary(const Program& program);

// The options of the program, from its kind: --csv for every evaluator, --pout-error
// and the GOE sample for those that read a GOE table, --summary for those that
// writes_summary.
std::vector<common::ValueOption> options_of(const Program& program);

// The files the program reads and writes under their own names, from its record: its
// tables, and `goe_table` for a program that reads_goe_table_path (when not nullptr). An
// added output may name none of them.
std::vector<std::string> files_of(const Program& program, const char* goe_table);

// Environment variable that names the GOE table of those programs at run time.
inline constexpr const char* kGoeTableVariable = "GOE_TABLE_PATH";

// The GOE table to read: the value of GOE_TABLE_PATH when it is set and not empty,
// otherwise `build_time`, the path the program was built with.
const char* goe_table_path(const char* build_time);

// The Environment section of --help for a program built with the GOE table `build_time`.
std::string goe_table_help(const char* build_time);

// Runs `program` with the added outputs of `request`; `goe_table` is the GOE table path
// for a program that reads_goe_table_path (ignored otherwise). Returns the exit status; a
// program that needs a path and got nullptr (built without GOE_TABLE_PATH) says so and
// ends with 1. `summary` receives the counts of the cells evaluated.
int run(const Program& program, const char* goe_table, const RunRequest& request, Summary* summary);

}  // namespace decayout
