/*
 * Runs built programs as shell commands inside a temporary directory tree and reads back what they
 * produced. A Sandbox creates root/ and root/work/ when it is built and removes the tree when it
 * is destroyed. run_with_args writes the input to root/.stdin and builds one command. That command
 * enters work/, applies the env() changes and sends all three streams to files in root/, which are
 * then read back. ends_with_report checks the captured standard error afterwards.
 */
#include "run_program.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::string program_path(const std::string& program) {
  return std::string(PROGRAM_DIR) + "/" + program;
}

namespace {

// `text` as one word of a shell command.
std::string quoted(const std::string& text) {
  std::string q = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// "env -u NAME NAME=value ... " for the changes in `env`; "" when there are none.
std::string env_prefix(const Environment& env) {
  // With no changes the command starts directly with the launcher or program.
  if (env.empty()) return "";
  std::string prefix = "env";
  for (const auto& [name, value] : env)
    prefix += value ? " " + quoted(name + "=" + *value) : " -u " + quoted(name);
  return prefix + " ";
}

}  // namespace

Sandbox::Sandbox() {
  const char* base = std::getenv("TMPDIR");
  // TMPDIR is used only when it is set and non-empty.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/sdtest.XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  root_ = buf.data();
  work_ = root_ + "/work";
  if (mkdir(work_.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
}

Sandbox::~Sandbox() {
  std::string cmd = "rm -rf '" + root_ + "'";
  // A failed removal only prints a message, since a destructor here does not throw.
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root_.c_str());
}

void Sandbox::write(const std::string& rel, const std::string& content) const {
  std::ofstream f(work_ + "/" + rel, std::ios::binary);
  f << content;
}

std::string Sandbox::read(const std::string& rel) const {
  std::ifstream f(work_ + "/" + rel, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Sandbox::exists(const std::string& rel) const {
  struct stat st;
  return stat((work_ + "/" + rel).c_str(), &st) == 0;
}

void Sandbox::set_env(const std::string& name, std::optional<std::string> value) {
  env_[name] = std::move(value);
}

void Sandbox::apply_env() const {
  for (const auto& [name, value] : env_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

RunResult Sandbox::run(const std::string& program, const std::string& input,
                       const std::string& launcher) const {
  return run_with_args(program, {}, input, launcher);
}

RunResult Sandbox::run_with_args(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& input, const std::string& launcher) const {
  // The standard input file sits in root/, so work/ holds only what the program itself writes.
  write("../.stdin", input);
  std::string quoted_args;
  for (const std::string& a : args) quoted_args += " '" + a + "'";
  // For launcher "mpirun -n 2" and program p this gives: cd '<work>' && env ... mpirun -n 2
  // '<dir>/p' < ../.stdin > ../.stdout 2> ../.stderr.
  std::string cmd = "cd '" + work_ + "' && " + env_prefix(env_) + launcher +
                    (launcher.empty() ? "'" : " '") + program_path(program) + "'" + quoted_args +
                    " < ../.stdin > ../.stdout 2> ../.stderr";
  int raw = std::system(cmd.c_str());
  RunResult r;
  // A shell that could not start (-1) or a command ended by a signal both give -1.
  r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  r.out = read("../.stdout");
  r.err = read("../.stderr");
  return r;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A last line without a newline still counts, and a final newline adds no empty line: "a\n\nb"
  // gives "a", "", "b".
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

bool ends_with_report(const std::string& err, const std::string& message, const std::string& file) {
  // The last occurrence is used, so earlier copies of the message do not matter.
  const std::size_t at = err.rfind(message);
  if (at == std::string::npos) return false;
  for (const std::string& line : lines_of(err.substr(at + message.size()))) {
    const bool detail = line.compare(0, file.size() + 2, file + ": ") == 0 ||
                        line.compare(0, file.size() + 6, file + " line ") == 0;
    if (!detail) return false;
  }
  return true;
}

}  // namespace testing_support
