#include "command_line.h"

#include <cstdio>
#include <cstring>

#include "build_info.h"

namespace common {

namespace {

void print_help(const ProgramHelp& help) {
  std::printf("Usage: %s\n       %s --help | --version\n\n%s\n\nReads:\n%s\nWrites:\n%s",
              help.name, help.name, help.purpose, help.reads, help.writes);
  if (help.environment) std::printf("\nEnvironment:\n%s", help.environment);
  std::printf(
      "\nThe file names are fixed: run it in the directory that holds its inputs. Exit\n"
      "status 0 when every table was written, 1 after an error (message on standard\n"
      "error; earlier results are kept), 2 for an argument it does not know.\n");
}

}  // namespace

int answer_command_line(int argc, char** argv, const ProgramHelp& help) {
  if (argc <= 1) return -1;
  const char* arg = argv[1];
  if (argc == 2 && std::strcmp(arg, "--help") == 0) {
    print_help(help);
    return 0;
  }
  if (argc == 2 && std::strcmp(arg, "--version") == 0) {
    std::printf("%s %s (commit %s)\n", help.name, project_version(), project_commit());
    return 0;
  }
  // --help and --version take nothing after them: name the first argument that is wrong.
  const bool known = std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
  const char* bad = known ? argv[2] : arg;
  std::fprintf(stderr, "%s: unknown argument '%s'\nUsage: %s [--help | --version]\n", help.name,
               bad, help.name);
  return 2;
}

int report_missing_record(const char* name) {
  std::fprintf(stderr,
               "%s: its subsystem holds no record of this name; add one to the subsystem's "
               "programs.cpp\n",
               name);
  return 1;
}

}  // namespace common
