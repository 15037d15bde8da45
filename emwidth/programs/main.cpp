// Entry of every EM-width program: runs the record named SD_PROGRAM_NAME, the program's
// name, which sd_add_program sets at build time.
#include "command_line.h"
#include "output_file.h"
#include "programs.h"

int main(int argc, char** argv) {
  if (!tables::guard_standard_descriptors()) return 1;
  const emwidth::EmWidthConfig* record = emwidth::find_program(SD_PROGRAM_NAME);
  if (!record) return common::report_missing_record(SD_PROGRAM_NAME);
  if (const int answered = common::answer_command_line(argc, argv, record->help); answered >= 0)
    return answered;
  const int status = emwidth::run(*record);
  return tables::finish_standard_output(status);
}
