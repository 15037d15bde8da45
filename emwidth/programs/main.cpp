// Entry of every EM-width program: runs the record named SD_PROGRAM_NAME, the program's
// name, which sd_add_program sets at build time.
#include "command_line.h"
#include "output_file.h"
#include "programs.h"

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  const emwidth::EmWidthConfig* record = emwidth::find_program(SD_PROGRAM_NAME);
  if (!record) return common::report_missing_record(SD_PROGRAM_NAME);
  common::OptionValues values;
  if (const int answered =
          common::answer_command_line(argc, argv, record->help, {common::kCheckOption}, &values);
      answered >= 0)
    return answered;
  if (values.has("--check")) {
    const int status = emwidth::check(*record);
    if (status == 0) common::report_check_passed(record->help);
    return tables::finish_standard_output(status);
  }
  const int status = emwidth::run(*record);
  return tables::finish_standard_output(status);
}
