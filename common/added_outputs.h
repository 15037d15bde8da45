// Added outputs (a CSV, a table of standard errors) that a command line names: one may
// not stand for a file the run reads or writes under its own name, nor for another added
// output, or the run would replace its own input or table by it.
#pragma once
#include <string>
#include <vector>

namespace common {

// An added output the command line asked for: the option and the file it names.
struct AddedOutput {
  const char* option;  // with its dashes, e.g. "--csv"
  const char* path;    // nullptr when the option was not given
};

// Stands in a run's file list for the file on the program's standard input.
inline constexpr const char* kStandardInput = "/dev/stdin";

// The file `path` stands for: absolute, symbolic links followed (also a link to a file
// that does not exist yet), "." and ".." taken out. Where it cannot be resolved (a
// directory that does not exist), the path made absolute as written.
std::string resolved_path(const std::string& path);

// True when no added output names one of `run_files` (the run's inputs and outputs under
// their fixed names, the files of added inputs, kStandardInput for a program that reads
// its standard input) or the file of another added output. Names count as one file when
// they resolve to the same path or, for files that exist, are the same file (a hard
// link). A character device, a FIFO or a socket is never a collision: written in place,
// it replaces nothing (a terminal both read and written, /dev/null). Otherwise sets
// *problem to the usage error naming the option, its file and the file it collides with.
bool check_added_outputs(const std::vector<std::string>& run_files,
                         const std::vector<AddedOutput>& added, std::string* problem);

}  // namespace common
