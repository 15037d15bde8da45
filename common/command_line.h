// The command line every program of the suite answers. Run without arguments a program
// does its one job on the files named in it; besides that it knows only
//   --help      what it reads and writes, on standard output, status 0;
//   --version   its name, the release and the git commit, status 0;
//   --capabilities  the same and its options, as one JSON document on standard output
//               (capabilities_document), status 0: what the study tool reads;
//   the options of its own that ask for an added output (each "--name VALUE" or
//   "--name=VALUE", at most once);
//   --check     read every input the run would read, with the run's readers and rules,
//               report the first problem as the run would and write nothing (a flag
//               option: no value);
// and any other argument is a usage error: a short hint on standard error, status 2.
#pragma once
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

struct ProgramHelp {
  const char* name;                   // the program's name, as installed
  const char* purpose;                // one or two lines: what it computes
  const char* reads;                  // its inputs, one per line, each with what it holds
  const char* writes;                 // its outputs, likewise
  const char* environment = nullptr;  // environment variables it reads, likewise; or none
  // A further query the program answers when it is the only argument, as --version
  // (goe_pout's --list-engines); --capabilities lists it with the options.
  const char* query = nullptr;
};

// An option of a program that takes a value, e.g. {"--csv", "FILE", "also write ..."},
// or a flag that takes none (value nullptr, e.g. --check).
struct ValueOption {
  const char* name;   // with its dashes
  const char* value;  // what the value is, as the usage line shows it; nullptr: a flag
  const char* what;   // one or more lines for --help, each ending in a newline
};

// --check, the flag every program answers: what its --help says.
inline constexpr ValueOption kCheckOption = {
    "--check", nullptr,
    "    read every input a run would read, with the run's own readers and rules, and\n"
    "    write nothing: the first problem is reported as a run reports it (the same\n"
    "    messages, exit status 1); no problem: a line saying so on standard error,\n"
    "    status 0\n"};

// The values the command line gave to a program's options.
class OptionValues {
 public:
  // The value of option `name`; nullptr when the command line did not give it ("" for
  // a flag that it gave).
  const char* get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name) != nullptr; }
  void set(const char* name, const char* value) { given_.emplace_back(name, value); }

 private:
  std::vector<std::pair<const char*, const char*>> given_;
};

// The line --version prints, without its newline: "<name> <release> (commit <hash>)".
std::string version_line(const ProgramHelp& help);

// What --capabilities prints (without the newline): {"format": 1, "program": <name>,
// "version": <version_line>, "release": <release>, "commit": <hash>, "options": [every
// option of `options`, with its dashes, in the order of the usage line]}.
std::string capabilities_document(const ProgramHelp& help, const std::vector<ValueOption>& options);

// Returns -1 when the program is to run (no arguments); otherwise the exit status after
// answering --help, --version, --capabilities or a usage error.
int answer_command_line(int argc, char** argv, const ProgramHelp& help);

// As above for a program with `options`: returns -1 when the program is to run, with the
// values given in `values` (none when run without arguments).
int answer_command_line(int argc, char** argv, const ProgramHelp& help,
                        const std::vector<ValueOption>& options, OptionValues* values);

// A usage error found after parsing (e.g. two options that only go together): prints
// "<name>: <problem>" and the usage hint on standard error; returns the exit status 2.
int usage_error(const ProgramHelp& help, const std::vector<ValueOption>& options,
                const std::string& problem);

// The record in `records` (a list of records or of pointers to them) whose program is
// named `name`, as `help_of(record)` gives its ProgramHelp; nullptr when there is none.
// Every subsystem finds the record of a program with it.
template <class Records, class HelpOf>
auto find_record(const Records& records, std::string_view name, HelpOf help_of)
    -> decltype(&*std::begin(records)) {
  for (const auto& record : records)
    if (name == help_of(record).name) return &record;
  return nullptr;
}

// The line a check that found no problem ends with, on standard error:
// "<name>: check: every input reads as a run reads it; nothing written".
void report_check_passed(const ProgramHelp& help);

// For a program whose subsystem holds no record of its name (a program added to the build
// without its record): says so on standard error and returns the exit status 1.
int report_missing_record(const char* name);

}  // namespace common
