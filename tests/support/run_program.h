// Helpers for end-to-end tests: each test runs a program in a fresh temporary working
// directory (with its own parent directory, for programs that read "../" tables) and
// inspects its exit status, standard output, standard error and files.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Changes to the environment of the programs a Sandbox runs: a value sets the variable
// (the empty string included), std::nullopt removes it; other variables are inherited.
using Environment = std::map<std::string, std::optional<std::string>>;

// A temporary directory tree: root/ holds "parent" files, root/work/ is the working
// directory. Removed when the object goes out of scope.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& work() const { return work_; }
  const std::string& root() const { return root_; }

  // Writes `content` to a file relative to the working directory ("../x" for the parent).
  void write(const std::string& rel, const std::string& content) const;
  // Reads a file relative to the working directory; empty string when missing.
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;

  // Sets `name` to `value` (or removes it, with std::nullopt) in the environment of every
  // later run of this sandbox.
  void set_env(const std::string& name, std::optional<std::string> value);
  const Environment& env() const { return env_; }
  // Applies env() to the calling process: for a child forked to run a program.
  void apply_env() const;

  // Runs build/bin/<program> in the working directory with `input` on standard input and
  // the environment changes of env(), through `launcher` (a command prefix such as an MPI
  // launcher) when one is given.
  RunResult run(const std::string& program, const std::string& input = "",
                const std::string& launcher = "") const;
  // The same with command-line arguments (each passed as one word).
  RunResult run_with_args(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input = "", const std::string& launcher = "") const;

 private:
  std::string root_, work_;
  Environment env_;
};

// Full path of a built program.
std::string program_path(const std::string& program);

// Splits text into lines (without their newline characters).
std::vector<std::string> lines_of(const std::string& text);

// True when `err` ends with `message` (the end of a line or more) followed only by detail lines
// about `file`: "<file>: <reason>" or "<file> line <n>: <what>". Errors keep their old last message
// and add such lines after it.
bool ends_with_report(const std::string& err, const std::string& message, const std::string& file);

}  // namespace testing_support
