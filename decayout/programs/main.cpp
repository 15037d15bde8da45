// Entry of every decay-out evaluator: runs the record named SD_PROGRAM_NAME, the program's
// name, which sd_add_program sets at build time. The evaluators that look their cells up
// in a GOE table at a path of the installation's choice (decayout_pb196a, decayout_pb196b)
// are built with GOE_TABLE_PATH, the path they read when the environment variable of the
// same name is unset or empty. Every successful run ends with the summary line on
// standard error (cell_report.h), after everything else the run printed.
#include <cstdio>
#include <string>
#include <vector>

#include "added_outputs.h"
#include "command_line.h"
#include "output_file.h"
#include "programs.h"
#include "summary_file.h"

namespace {
#ifdef GOE_TABLE_PATH
constexpr const char* kBuildTimeGoeTable = GOE_TABLE_PATH;
#else
constexpr const char* kBuildTimeGoeTable = nullptr;  // this program reads no such table
#endif
// --check-table NAME: the one input NAME, with the reader of the program's record.
int check_one_table(const common::ProgramHelp& help,
                    const std::vector<common::ValueOption>& options,
                    const decayout::Program& program, const char* goe_table, const char* name) {
  const tables::ProgramReaders readers =
      decayout::readers_of(program, goe_table ? goe_table : "p.out");
  switch (tables::check_table(readers, name)) {
    case tables::TableCheck::reads:
      common::report_check_passed(help);
      return tables::finish_standard_output(0);
    case tables::TableCheck::fails: return tables::finish_standard_output(1);
    case tables::TableCheck::not_an_input: break;
  }
  std::string names;
  for (const std::string& n : tables::table_names(readers))
    names += (names.empty() ? "" : ", ") + n;
  return common::usage_error(
      help, options,
      std::string("--check-table '") + name + "' is none of the tables it reads (" + names + ")");
}

}  // namespace

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  const decayout::Program* program = decayout::find_program(SD_PROGRAM_NAME);
  if (!program) return common::report_missing_record(SD_PROGRAM_NAME);
  common::ProgramHelp help = decayout::help_of(*program);
  std::string environment;
  if (kBuildTimeGoeTable) {
    environment = decayout::goe_table_help(kBuildTimeGoeTable);
    help.environment = environment.c_str();
  }
  const std::vector<common::ValueOption> options = decayout::options_of(*program);
  common::OptionValues values;
  if (const int answered = common::answer_command_line(argc, argv, help, options, &values);
      answered >= 0)
    return answered;
  decayout::RunRequest request{values.get("--csv"), values.get("--pout-error"), {}};
  // The GOE table's nn and nstep (--goe-order, --goe-realisations): its finite-size limit.
  if (std::string problem;
      !decayout::read_goe_sample(values.get("--goe-order"), values.get("--goe-orders"),
                                 values.get("--goe-realisations"), &request, &problem))
    return common::usage_error(help, options, problem);
  // The standard errors go to the CSV only: without it the table would be read for nothing.
  if (request.pout_error && !request.csv)
    return common::usage_error(help, options,
                               "option --pout-error needs --csv (its values go to the CSV)");
  const char* goe_table =
      kBuildTimeGoeTable ? decayout::goe_table_path(kBuildTimeGoeTable) : nullptr;
  if (const char* name = values.get("--check-table")) {
    if (values.has("--check"))
      return common::usage_error(help, options,
                                 "--check-table is a check of its own: one of "
                                 "--check and --check-table");
    return check_one_table(help, options, *program, goe_table, name);
  }
  request.check = values.has("--check");
  // The added outputs (the CSV, the summary) may replace none of the run's files: its
  // tables, the GOE table, and every file an option makes it read (the standard errors,
  // the orders); nor each other.
  std::vector<std::string> run_files = decayout::files_of(*program, goe_table);
  if (request.pout_error) run_files.push_back(request.pout_error);
  if (request.sample && !request.sample->orders_file.empty())
    run_files.push_back(request.sample->orders_file);
  std::string problem;
  const char* summary_name = values.get("--summary");
  if (!common::check_added_outputs(run_files, {{"--csv", request.csv}, {"--summary", summary_name}},
                                   &problem))
    return common::usage_error(help, options, problem);
  // Created before the run, so a name that cannot be written ends it before any table;
  // it takes its name only after a run that succeeded (a check writes none).
  tables::OutputFile summary_file;
  if (summary_name && !request.check && !summary_file.create(summary_name)) return 1;
  decayout::Summary summary;
  const int status =
      tables::finish_standard_output(decayout::run(*program, goe_table, request, &summary));
  if (status == 0 && request.check) common::report_check_passed(help);
  if (status == 0 && !request.check) {
    std::fputs((decayout::unset_action_lines(help.name, summary) +
                decayout::summary_line(help.name, summary))
                   .c_str(),
               stderr);
    if (summary_file.is_open() &&
        (!summary_file.write(decayout::summary_document(help, summary) + "\n") ||
         !summary_file.commit()))
      return 1;
  }
  return status;
}
