/*
 * Answers a suite program's command line: --help, --version and --capabilities when one of them is
 * the only argument, otherwise the program's own options, whose values are gathered into
 * OptionValues. answer_command_line returns -1 when the program is to run and an exit status
 * otherwise, with 2 for any usage error. The help text and the usage hint both build on
 * option_usage, so they list the same options in the same order. capabilities_document writes its
 * JSON through JsonWriter, putting the option names first and then the program's query.
 */
#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "build_info.h"
#include "json_writer.h"

namespace common {

namespace {

// "--csv FILE", or "--check" for a flag.
std::string option_form(const ValueOption& option) {
  return option.value ? std::string(option.name) + " " + option.value : option.name;
}

// "[--csv FILE] [--pout-error FILE] [--check] " for a program with options; "" otherwise.
std::string option_usage(const std::vector<ValueOption>& options) {
  std::string text;
  for (const ValueOption& option : options) text += "[" + option_form(option) + "] ";
  return text;
}

void print_help(const ProgramHelp& help, const std::vector<ValueOption>& options) {
  std::string run_line = std::string(help.name) + " " + option_usage(options);
  // option_usage leaves a blank after each option, and with no options the name still has its " "
  // after it, so the line always ends in exactly one blank.
  run_line.pop_back();  // the blank after the name or the last option
  std::printf(
      "Usage: %s\n       %s --help | --version | --capabilities\n\n%s\n\nReads:\n%s\nWrites:\n%s",
      run_line.c_str(), help.name, help.purpose, help.reads, help.writes);
  if (!options.empty()) {
    std::printf("\nOptions:\n");
    for (const ValueOption& option : options)
      std::printf("  %s\n%s", option_form(option).c_str(), option.what);
  }
  if (help.environment) std::printf("\nEnvironment:\n%s", help.environment);
  std::printf(
      "\nThe file names are fixed: run it in the directory that holds its inputs. Exit\n"
      "status 0 when every table was written, 1 after an error (message on standard\n"
      "error; earlier results are kept), 2 for an argument it does not know.\n");
}

bool is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// The option `arg` names ("--csv" or "--csv=FILE"); nullptr for none of them.
const ValueOption* option_named(const char* arg, const std::vector<ValueOption>& options) {
  for (const ValueOption& option : options) {
    const size_t length = std::strlen(option.name);
    // The name must be followed by the end of the argument or '=', so "--csvx" does not match
    // "--csv" while "--csv=out.csv" does.
    if (std::strncmp(arg, option.name, length) == 0 && (arg[length] == '\0' || arg[length] == '='))
      return &option;
  }
  return nullptr;
}

}  // namespace

std::string version_line(const ProgramHelp& help) {
  return std::string(help.name) + " " + project_version() + " (commit " + project_commit() + ")";
}

std::string capabilities_document(const ProgramHelp& help,
                                  const std::vector<ValueOption>& options) {
  JsonWriter json;
  json.begin_object();
  json.key("format").integer(1);
  json.key("program").string(help.name);
  json.key("version").string(version_line(help));
  json.key("release").string(project_version());
  json.key("commit").string(project_commit());
  json.key("options").begin_array();
  for (const ValueOption& option : options) json.string(option.name);
  if (help.query) json.string(help.query);
  json.end_array();
  json.end_object();
  return json.text();
}

// Linear search that returns the first match. answer_command_line refuses a second value, so each
// name appears at most once.
const char* OptionValues::get(std::string_view name) const {
  for (const auto& [option, value] : given_)
    if (name == option) return value;
  return nullptr;
}

int answer_command_line(int argc, char** argv, const ProgramHelp& help) {
  OptionValues none;
  return answer_command_line(argc, argv, help, {}, &none);
}

int answer_command_line(int argc, char** argv, const ProgramHelp& help,
                        const std::vector<ValueOption>& options, OptionValues* values) {
  // Run without arguments, `values` stays empty.
  if (argc <= 1) return -1;
  const char* arg = argv[1];
  if (argc == 2 && is(arg, "--help")) {
    print_help(help, options);
    return 0;
  }
  if (argc == 2 && is(arg, "--version")) {
    std::printf("%s\n", version_line(help).c_str());
    return 0;
  }
  if (argc == 2 && is(arg, "--capabilities")) {
    std::printf("%s\n", capabilities_document(help, options).c_str());
    return 0;
  }
  // --help, --version and --capabilities take nothing after them: name the first
  // argument that is wrong.
  if (is(arg, "--help") || is(arg, "--version") || is(arg, "--capabilities"))
    return usage_error(help, options, std::string("unknown argument '") + argv[2] + "'");
  // The scan restarts at argv[1]. A value taken from the next argument advances i, so that value
  // is never read as an option.
  for (int i = 1; i < argc; ++i) {
    const ValueOption* option = option_named(argv[i], options);
    if (!option)
      return usage_error(help, options, std::string("unknown argument '") + argv[i] + "'");
    const char* equals = std::strchr(argv[i], '=');
    // A flag is stored with "" rather than nullptr, so has() and get() see it as given;
    // "--check=x" is refused.
    if (!option->value) {  // a flag
      if (equals)
        return usage_error(help, options,
                           std::string("option ") + option->name + " takes no value");
      if (values->has(option->name))
        return usage_error(help, options, std::string("option ") + option->name + " given twice");
      values->set(option->name, "");
      continue;
    }
    // "--csv=FILE" uses the text after the first '='. "--csv FILE" uses the next argument whatever
    // it is, and nullptr when none is left. "--csv=" gives "", which is refused below.
    const char* value = equals ? equals + 1 : (i + 1 < argc ? argv[++i] : nullptr);
    if (!value || value[0] == '\0')
      return usage_error(
          help, options,
          std::string("option ") + option->name + " needs a value (" + option->value + ")");
    if (values->get(option->name))
      return usage_error(help, options, std::string("option ") + option->name + " given twice");
    values->set(option->name, value);
  }
  return -1;
}

int usage_error(const ProgramHelp& help, const std::vector<ValueOption>& options,
                const std::string& problem) {
  // The hint repeats the options in the order of the --help usage line and is followed by status
  // 2, the same status answer_command_line returns for an unknown argument.
  std::fprintf(stderr, "%s: %s\nUsage: %s %s[--help | --version]\n", help.name, problem.c_str(),
               help.name, option_usage(options).c_str());
  return 2;
}

void report_check_passed(const ProgramHelp& help) {
  std::fprintf(stderr, "%s: check: every input reads as a run reads it; nothing written\n",
               help.name);
}

int report_missing_record(const char* name) {
  std::fprintf(stderr,
               "%s: its subsystem holds no record of this name; add one to the subsystem's "
               "programs.cpp\n",
               name);
  return 1;
}

}  // namespace common
