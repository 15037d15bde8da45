// The command line every program of the suite answers. Run without arguments a program
// does its one job on the files named in it; besides that it knows only
//   --help      what it reads and writes, on standard output, status 0;
//   --version   its name, the release and the git commit, status 0;
// and any other argument is a usage error: a short hint on standard error, status 2.
#pragma once

namespace common {

struct ProgramHelp {
  const char* name;         // the program's name, as installed
  const char* purpose;      // one or two lines: what it computes
  const char* reads;        // its inputs, one per line, each with what it holds
  const char* writes;       // its outputs, likewise
  const char* environment = nullptr;  // environment variables it reads, likewise; or none
};

// Returns -1 when the program is to run (no arguments); otherwise the exit status after
// answering --help, --version or a usage error.
int answer_command_line(int argc, char** argv, const ProgramHelp& help);

// For a program whose subsystem holds no record of its name (a program added to the build
// without its record): says so on standard error and returns the exit status 1.
int report_missing_record(const char* name);

}  // namespace common
