// Output faults of the EM-width programs, the evaluators and the converter, end to end:
//   - a full disk (a file-size limit below the tables' size, SIGXFSZ ignored, so every
//     write past the limit fails with EFBIG): exit 1, a message naming an output file and
//     "File too large", the tables planted before the run byte for byte intact and no
//     temporary file left beside them;
//   - standard output or standard error closed at start: the run's tables are those of an
//     ordinary run (no progress text inside);
//   - a rerun that fails keeps the tables of the run before it;
//   - a run whose result is empty or all zero says so on a line of standard error that
//     names the file, and an ordinary run prints no such line;
//   - an added output (--csv) that names a file of its own run, also a file it reads (the
//     orders file, the standard errors, the GOE table) or one through a symbolic link: a
//     usage error, status 2, nothing read or written;
//   - an output that is a FIFO, a character device or a socket is written in place, never
//     replaced; one that is a symbolic link keeps the link and gives its target the table;
//   - SIGINT, SIGTERM or SIGHUP: the temporary tables removed, the run ended by the signal.
// Each program starts from small well-formed inputs (those of bad_inputs_test.cpp).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "built_programs.h"
#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

// ---------------------------------------------------------------------------------
// Programs and their well-formed inputs.

using Files = std::map<std::string, std::string>;  // name (relative to work/) -> content

struct Program {
  std::string name;  // binary in build/bin
  Files inputs;
  std::vector<std::string> outputs;
  testing_support::Environment env = {};  // set for its runs
};

// decayout_pb196a and decayout_pb196b read their GOE table from the working directory.
const testing_support::Environment kLocalGoeTable = {{"GOE_TABLE_PATH", "p.out"}};

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Twenty-six excitation energies 0 .. 5000 keV of one spin: Gamma_N = 1, rho_ND = 10,
// rho_SD = 1 and the SD E2 width `gamma_s` (column 6).
std::string emwidth_table(const std::string& spin, const std::string& gamma_s = "1.000000") {
  std::vector<std::string> lines;
  for (int exc = 0; exc <= 5000; exc += 200)
    lines.push_back(" " + spin + "  " + std::to_string(exc) +
                    "  0.5000000000  0.5000000000  1.0000000000  " + gamma_s +
                    "  10.000000  1.000000");
  return joined(lines);
}

std::string action_table(const std::string& spin) {
  return joined({"0.0  " + spin + "  0.0", "0.2  " + spin + "  0.5", "5.0  " + spin + "  1.0"});
}

// ff mesh -2 .. 0 (3 rows), sf mesh from sf_low in steps of sf_step (6 columns).
std::string goe_table(double sf_low = -3.0, double sf_step = 1.0) {
  char sf[80];
  std::snprintf(sf, sizeof sf, "  %8.5f %8.5f %8.5f", sf_low, sf_low + 5 * sf_step, sf_step);
  std::vector<std::string> lines = {"  -2.00000  0.00000  1.00000", sf};
  for (const char* h :
       {"     -2.00000  0.10000E-01", "     -1.00000  0.10000E+00", "      0.00000  0.10000E+01"}) {
    lines.push_back(h);
    lines.push_back(" -0.10000 -0.20000 -0.30103 -0.30103 -0.50000");
    lines.push_back(" -0.60000");
  }
  return joined(lines);
}

// Two SD states (number 31, spins 28 and 30), each with an ND minimum (number 24) below.
const std::string kMinima =
    "24 28.0 -1.2 0.0 0.25 0.0\n24 30.0 -0.7 0.0 0.25 0.0\n"
    "31 28.0 1.0 0.0 0.6 0.0\n31 30.0 1.6 0.0 0.6 0.0\n";

const std::vector<Program>& programs() {
  static const std::vector<Program> p = {
      {"emwidth_pb196a",
       {{"pb196a.total", kMinima}},
       {"pb196_confa_EMwidth_check", "check_minima_confa"}},
      {"emwidth_pb196d_sd24", {{"pb196d_min24.total", kMinima}}, {"pb196_confd_min24_EMwidth"}},
      {"emwidth_pb196d_den10", {{"../pb196d.total", kMinima}}, {"pb196_confd_newa_EMwidth"}},
      {"emwidth_tb151c", {{"tb151c.total", kMinima}}, {"tb151_confc_EMwidth"}},
      {"decayout_pb196a",
       {{"pb196_confa_EMwidth", emwidth_table("0.000000")},
        {"../pb196a_action.act", action_table("0.0")},
        {"p.out", goe_table()}},
       {"pouta_11.table", "pout_GOE_confa_allinfo_newcalc_11"},
       kLocalGoeTable},
      {"decayout_pb196b",
       {{"pb196_confb_EMwidth", emwidth_table("1.000000")},
        {"../pb196b_action.act", action_table("1.0")},
        {"p.out", goe_table()}},
       {"poutb_11.table", "pout_GOE_confb_allinfo_newcalc_11"},
       kLocalGoeTable},
      {"decayout_pb196d",
       {{"pb196_confd_EMwidth", emwidth_table("1.000000")},
        {"pb196d_action.act", action_table("1.0")}},
       {"pb196d_cr1_cm2.dat"}},
      // The sf mesh -0.1 .. 0.4 in steps of 0.1 puts column 4 (sf 0.3) inside the window.
      {"decayout_curve_tb151b",
       {{"tb151_confb_EMwidth_zerofixed", emwidth_table("10.000000")},
        {"tb151b_action.act", action_table("10.5")},
        {"p_tb151.out", goe_table(-0.1, 0.1)}},
       {"pout_GOE_plot_fig2_confd_newf.txt"}},
      {"width_params_tb151a",
       {{"tb151_confa_EMwidth_zerofixed", emwidth_table("10.000000")},
        {"tb151a_action.act", action_table("10.5")}},
       {"wiedenmuller_confa_zerofixed.txt", "ratios_confa_zerofixed.txt"}},
      {"spin_shift_tb151",
       {{"tb151a_action.act", action_table("11.0")},
        {"tb151b_action.act", action_table("10.0")},
        {"tb151c_action.act", action_table("13.0")},
        {"tb151d_action.act", action_table("12.0")}},
       {"new_151tb_a.act", "new_151tb_b.act", "new_151tb_c.act", "new_151tb_d.act"}},
  };
  return p;
}

const Program& program(const std::string& name) {
  for (const Program& p : programs())
    if (p.name == name) return p;
  throw std::invalid_argument(name);
}

// Writes the inputs of `p` (those in `replaced` with other contents) and gives the sandbox
// the environment of its runs.
void write_inputs(Sandbox& box, const Program& p, const Files& replaced = {}) {
  for (const auto& [name, value] : p.env) box.set_env(name, value);
  for (const auto& [file, content] : p.inputs) {
    auto r = replaced.find(file);
    box.write(file, r == replaced.end() ? content : r->second);
  }
}

Files read_outputs(const Sandbox& box, const Program& p) {
  Files f;
  for (const std::string& out : p.outputs) f[out] = box.read(out);
  return f;
}

// Entries of the working directory that start with '.': the temporary tables.
std::vector<std::string> hidden_entries(const Sandbox& box) {
  std::vector<std::string> names;
  DIR* dir = opendir(box.work().c_str());
  if (!dir) return {"<working directory unreadable>"};
  while (const dirent* e = readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != ".." && n[0] == '.') names.push_back(n);
  }
  closedir(dir);
  return names;
}

// ---------------------------------------------------------------------------------
// A child run with a file-size limit or a closed standard stream.

struct ChildSetup {
  rlim_t file_size_limit = RLIM_INFINITY;  // bytes a file may grow to
  int closed_fd = -1;                      // 1 or 2: closed at start
};

// Runs build/bin/<program> in the working directory of `box` with standard input on
// /dev/null. Standard output and error come back through pipes: a file-size limit
// holds for regular files only, so the child's messages get through whatever it is.
RunResult run_child(const Sandbox& box, const std::string& program, const ChildSetup& setup) {
  int out_pipe[2], err_pipe[2];
  RunResult r;
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return r;
  const std::string path = testing_support::program_path(program);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0 ||
        chdir(box.work().c_str()) != 0)
      _exit(127);
    for (int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (setup.closed_fd >= 0) close(setup.closed_fd);
    const struct rlimit limit = {setup.file_size_limit, setup.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    box.apply_env();
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* text[2] = {&r.out, &r.err};
  for (int open_pipes = 2; open_pipes > 0;) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        text[k]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_pipes;
      }
    }
  }
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  return r;
}

// ---------------------------------------------------------------------------------
// (a) A full disk.

struct FullDiskCase {
  std::string display;
  rlim_t limit;     // bytes a file may grow to: below the size of one of the tables
  bool first_fits;  // the first table fits under the limit, a later one does not
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.display << " limit " << c.limit; }

// A cut table must not be reported as a success nor replace the earlier table; nor may
// a table that came out whole take its name while another table of the run was cut.
class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, EndsWithTheReasonAndKeepsTheEarlierTables) {
  const Program& p = program(GetParam().display);
  Sandbox box;
  write_inputs(box, p);
  Files earlier;
  for (const std::string& out : p.outputs) {
    earlier[out] = "earlier " + out + "\n";
    box.write(out, earlier[out]);
  }
  RunResult r = run_child(box, p.name, {GetParam().limit, -1});
  SCOPED_TRACE("stderr ends:\n" + r.err.substr(r.err.size() > 1500 ? r.err.size() - 1500 : 0));
  EXPECT_EQ(r.status, 1);
  bool reported = false;
  for (const std::string& line : lines_of(r.err))
    for (const std::string& out : p.outputs)
      reported = reported || (line.find(out) != std::string::npos &&
                              line.find("File too large") != std::string::npos);
  EXPECT_TRUE(reported) << "no line naming an output file and the reason";
  EXPECT_EQ(read_outputs(box, p), earlier);
  EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
}

// The sizes the limits were chosen for, on the well-formed inputs: without a table past
// the limit the row above would test nothing.
TEST_P(FullDisk, LimitLiesBelowATable) {
  const Program& p = program(GetParam().display);
  Sandbox box;
  write_inputs(box, p);
  ASSERT_EQ(box.run(p.name).status, 0);
  size_t largest = 0;
  for (const auto& [name, content] : read_outputs(box, p))
    largest = std::max(largest, content.size());
  EXPECT_GT(largest, GetParam().limit);
  if (GetParam().first_fits) {
    EXPECT_LE(box.read(p.outputs.front()).size(), GetParam().limit);
  }
}

std::vector<FullDiskCase> full_disk_cases() {
  std::vector<FullDiskCase> v;
  for (const Program& p : programs()) v.push_back({p.name, 1500, false});
  // EMwidth table 5060 bytes, check file 8312; parameter table 2093, ratio table 2379;
  // new_151tb_a.act 21918, the other three 22438 and more.
  for (FullDiskCase& c : v) {
    if (c.display == "emwidth_pb196a") c = {c.display, 6000, true};
    if (c.display == "width_params_tb151a") c = {c.display, 2200, true};
    if (c.display == "spin_shift_tb151") c = {c.display, 22000, true};
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, FullDisk, testing::ValuesIn(full_disk_cases()),
                         [](const testing::TestParamInfo<FullDiskCase>& param_info) {
                           return param_info.param.display;
                         });

// ---------------------------------------------------------------------------------
// (b) Standard output or standard error closed at start.

struct ClosedStream {
  const Program* program;
  int fd;
};

void PrintTo(const ClosedStream& c, std::ostream* os) {
  *os << c.program->name << " fd " << c.fd << " closed";
}

// A table opened on the free descriptor 1 or 2 would take the progress text.
class ClosedStandardStream : public testing::TestWithParam<ClosedStream> {};

TEST_P(ClosedStandardStream, TablesAsInAnOrdinaryRun) {
  const Program& p = *GetParam().program;
  Sandbox ordinary, closed;
  write_inputs(ordinary, p);
  write_inputs(closed, p);
  ASSERT_EQ(ordinary.run(p.name).status, 0);
  RunResult r = run_child(closed, p.name, {RLIM_INFINITY, GetParam().fd});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 1500);
  EXPECT_EQ(read_outputs(closed, p), read_outputs(ordinary, p));
}

std::vector<ClosedStream> closed_streams() {
  std::vector<ClosedStream> v;
  for (const Program& p : programs())
    for (int fd : {1, 2}) v.push_back({&p, fd});
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ClosedStandardStream, testing::ValuesIn(closed_streams()),
                         [](const testing::TestParamInfo<ClosedStream>& param_info) {
                           return param_info.param.program->name +
                                  (param_info.param.fd == 1 ? "_stdout" : "_stderr");
                         });

// ---------------------------------------------------------------------------------
// (c) A failed rerun.

struct Rerun {
  const char* name;
  std::string display;
  bool block_second_output;  // a directory stands under the second output's name
  Files replaced;            // inputs of the rerun that differ from the good run's
};

void PrintTo(const Rerun& c, std::ostream* os) { *os << c.display << " " << c.name; }

// A rerun that fails must not truncate or replace the tables of the run before it.
class FailedRerun : public testing::TestWithParam<Rerun> {};

TEST_P(FailedRerun, KeepsTheEarlierTables) {
  const Rerun& c = GetParam();
  const Program& p = program(c.display);
  Sandbox box;
  write_inputs(box, p);
  ASSERT_EQ(box.run(p.name).status, 0);
  Files earlier = read_outputs(box, p);
  if (c.block_second_output) {
    const std::string second = p.outputs.at(1);
    ASSERT_EQ(std::remove((box.work() + "/" + second).c_str()), 0);
    ASSERT_EQ(mkdir((box.work() + "/" + second).c_str(), 0700), 0);
    earlier.erase(second);
  }
  write_inputs(box, p, c.replaced);
  RunResult r = box.run(p.name);
  EXPECT_EQ(r.status, 1);
  for (const auto& [name, content] : earlier) EXPECT_EQ(box.read(name), content) << name;
  EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
}

std::vector<Rerun> reruns() {
  std::vector<Rerun> v;
  for (const Program& p : programs())
    if (p.outputs.size() >= 2) v.push_back({"SecondOutputBlocked", p.name, true, {}});
  // No SD level density at the first cell: the run ends after its tables were opened.
  v.push_back({"NullLevelDensity", "decayout_pb196a", false, {{"pb196_confa_EMwidth", ""}}});
  v.push_back({"NullLevelDensity", "decayout_pb196b", false, {{"pb196_confb_EMwidth", ""}}});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Programs, FailedRerun, testing::ValuesIn(reruns()),
                         [](const testing::TestParamInfo<Rerun>& param_info) {
                           return param_info.param.display + "_" + param_info.param.name;
                         });

// ---------------------------------------------------------------------------------
// (d) The warning on an empty or all-zero result.

struct EmptyResult {
  const char* name;
  std::string display;
  Files replaced;                   // inputs that differ from the well-formed ones
  std::vector<std::string> warned;  // output files the warning names; none = no warning
};

void PrintTo(const EmptyResult& c, std::ostream* os) { *os << c.display << " " << c.name; }

// Standard-error lines that name `file`.
std::vector<std::string> lines_naming(const std::string& err, const std::string& file) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(err))
    if (line.find(file) != std::string::npos) found.push_back(line);
  return found;
}

// An empty or all-zero result on exit 0 must not pass without a word; a good one must
// not raise the word.
class EmptyResultWarning : public testing::TestWithParam<EmptyResult> {};

TEST_P(EmptyResultWarning, NamesTheFileOnlyWhenEmpty) {
  const EmptyResult& c = GetParam();
  const Program& p = program(c.display);
  Sandbox box;
  write_inputs(box, p, c.replaced);
  RunResult r = box.run(p.name);
  EXPECT_EQ(r.status, 0);
  for (const std::string& out : p.outputs) {
    EXPECT_TRUE(box.exists(out)) << out;
    const bool warned = std::count(c.warned.begin(), c.warned.end(), out) > 0;
    EXPECT_EQ(lines_naming(r.err, out).size(), warned ? 1u : 0u)
        << out << "\nstderr ends:\n"
        << r.err.substr(r.err.size() > 1500 ? r.err.size() - 1500 : 0);
  }
}

// Minima tables without SD rows (number 31): no SD state, no EMwidth line.
const std::string kNoSdRows = "24 28.0 -1.2 0.0 0.25 0.0\n24 30.0 -0.7 0.0 0.25 0.0\n";

std::vector<EmptyResult> empty_results() {
  std::vector<EmptyResult> v;
  for (const Program& p : programs()) v.push_back({"WellFormed", p.name, {}, {}});
  for (const Program& p : programs())
    if (p.name.rfind("emwidth_", 0) == 0)
      v.push_back({"NoSdRow", p.name, {{p.inputs.begin()->first, kNoSdRows}}, {p.outputs[0]}});
  // Gamma_S = 0 in every cell: "evaluation not possible", no cell placed on the GOE mesh;
  // the warning names the empty detail list and the table without a looked-up value.
  v.push_back({"ZeroSdWidth",
               "decayout_pb196a",
               {{"pb196_confa_EMwidth", emwidth_table("0.000000", "0.000000")}},
               program("decayout_pb196a").outputs});
  v.push_back({"ZeroSdWidth",
               "decayout_pb196b",
               {{"pb196_confb_EMwidth", emwidth_table("1.000000", "0.000000")}},
               program("decayout_pb196b").outputs});
  // No EMwidth line: rho_ND = 0 in every cell, so every pout is 0.
  v.push_back(
      {"EmptyEmwidth", "decayout_pb196d", {{"pb196_confd_EMwidth", ""}}, {"pb196d_cr1_cm2.dat"}});
  // sf mesh -3 .. 2 in steps of 1: no column strictly between 0.29 and 0.31.
  v.push_back({"NoColumnInWindow",
               "decayout_curve_tb151b",
               {{"p_tb151.out", goe_table()}},
               {"pout_GOE_plot_fig2_confd_newf.txt"}});
  // Gamma_S = 0 in every cell: no cell gets a line; the warning names both files.
  v.push_back({"ZeroSdWidth",
               "width_params_tb151a",
               {{"tb151_confa_EMwidth_zerofixed", emwidth_table("10.000000", "0.000000")}},
               program("width_params_tb151a").outputs});
  // An empty old table c: every action of new_151tb_c.act is 0, the other three are not.
  v.push_back(
      {"EmptyOldTable", "spin_shift_tb151", {{"tb151c_action.act", ""}}, {"new_151tb_c.act"}});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Programs, EmptyResultWarning, testing::ValuesIn(empty_results()),
                         [](const testing::TestParamInfo<EmptyResult>& param_info) {
                           return param_info.param.display + "_" + param_info.param.name;
                         });

// ---------------------------------------------------------------------------------
// (e) An added output that names a file of its own run.

struct Collision {
  const char* name;
  std::string display;
  std::vector<std::string> args;  // the command line
  const char* link = nullptr;     // made before the run: a symbolic link "csv.link" to this
  std::string clash;              // the file of the run the option names
};

void PrintTo(const Collision& c, std::ostream* os) { *os << c.display << " " << c.name; }

// The CSV used to replace the table, input or GOE table it was named like, with status 0.
class AddedOutputCollision : public testing::TestWithParam<Collision> {};

TEST_P(AddedOutputCollision, IsAUsageErrorBeforeAnythingIsRead) {
  const Collision& c = GetParam();
  const Program& p = program(c.display);
  Sandbox box;
  write_inputs(box, p);
  box.write("se.tab", "standard errors\n");
  if (c.link) {
    ASSERT_EQ(symlink(c.link, (box.work() + "/csv.link").c_str()), 0);
  }
  ASSERT_EQ(link((box.work() + "/" + p.inputs.begin()->first).c_str(),
                 (box.work() + "/hard.link").c_str()),
            0);
  const RunResult r = box.run_with_args(p.name, c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines_of(r.err).at(0), p.name + ": option --csv names '" + c.args.back() +
                                       "', the file " + c.clash + " of this run")
      << r.err;
  EXPECT_EQ(r.err.find("Opening"), std::string::npos) << "an input was read";
  for (const auto& [file, content] : p.inputs) EXPECT_EQ(box.read(file), content) << file;
  for (const std::string& out : p.outputs) EXPECT_FALSE(box.exists(out)) << out;
  EXPECT_EQ(box.read("se.tab"), "standard errors\n");
  EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, AddedOutputCollision,
    testing::Values(
        Collision{
            "Table", "decayout_pb196a", {"--csv", "pouta_11.table"}, nullptr, "pouta_11.table"},
        Collision{"DetailList",
                  "decayout_pb196a",
                  {"--csv", "./pout_GOE_confa_allinfo_newcalc_11"},
                  nullptr,
                  "pout_GOE_confa_allinfo_newcalc_11"},
        Collision{"EmwidthTable",
                  "decayout_pb196a",
                  {"--csv", "../work/pb196_confa_EMwidth"},
                  nullptr,
                  "pb196_confa_EMwidth"},
        Collision{"ParentActionTable",
                  "decayout_pb196a",
                  {"--csv", "../pb196a_action.act"},
                  nullptr,
                  "../pb196a_action.act"},
        Collision{
            "GoeTableOfTheEnvironment", "decayout_pb196b", {"--csv", "p.out"}, nullptr, "p.out"},
        // A link to a table the run has not written yet, and a hard link to an input.
        Collision{"LinkToATableToBe",
                  "decayout_pb196b",
                  {"--csv", "csv.link"},
                  "poutb_11.table",
                  "poutb_11.table"},
        Collision{"HardLinkToAnInput",
                  "decayout_pb196d",
                  {"--csv", "hard.link"},
                  nullptr,
                  "pb196_confd_EMwidth"},
        Collision{"PoutErrorInput",
                  "decayout_curve_tb151b",
                  {"--pout-error", "se.tab", "--csv", "se.tab"},
                  nullptr,
                  "se.tab"},
        Collision{"Curve",
                  "decayout_curve_tb151b",
                  {"--csv", "pout_GOE_plot_fig2_confd_newf.txt"},
                  nullptr,
                  "pout_GOE_plot_fig2_confd_newf.txt"},
        Collision{"RatioTable",
                  "width_params_tb151a",
                  {"--csv", "csv.link"},
                  "ratios_confa_zerofixed.txt",
                  "ratios_confa_zerofixed.txt"}),
    [](const testing::TestParamInfo<Collision>& param_info) {
      return param_info.param.display + "_" + param_info.param.name;
    });

// Every added output of an evaluator that reads a GOE table, against every file the run
// reads (its tables, the GOE table of GOE_TABLE_PATH, the orders file of --goe-orders, the
// standard errors of --pout-error), named plainly and through a symbolic link: a usage
// error naming the option and the file, nothing read or written.
struct ReadFileCollision {
  std::string program;
  std::string option;  // the added output that names the file
  std::string file;    // the file of the run it names
  bool through_link;   // named through the symbolic link "read.link"
};

void PrintTo(const ReadFileCollision& c, std::ostream* os) {
  *os << c.program << " " << c.option << " " << c.file << (c.through_link ? " (link)" : "");
}

// The added outputs an evaluator takes, and the file each writes when it names none of
// the run's.
const std::vector<std::pair<std::string, std::string>> kAddedOutputs = {
    {"--csv", "cells.csv"}, {"--summary", "summary.json"}};

std::vector<ReadFileCollision> read_file_collisions() {
  std::vector<ReadFileCollision> cases;
  for (const char* name : {"decayout_pb196a", "decayout_pb196b", "decayout_curve_tb151b"}) {
    std::vector<std::string> read = {"orders.txt", "se.tab"};
    for (const auto& input : program(name).inputs) read.push_back(input.first);
    for (const auto& added : kAddedOutputs)
      for (const std::string& file : read)
        for (bool link : {false, true}) cases.push_back({name, added.first, file, link});
  }
  return cases;
}

class AddedOutputOverReadFile : public testing::TestWithParam<ReadFileCollision> {};

TEST_P(AddedOutputOverReadFile, IsAUsageError) {
  const ReadFileCollision& c = GetParam();
  const Program& p = program(c.program);
  Sandbox box;
  write_inputs(box, p);
  box.write("se.tab", "standard errors\n");
  box.write("orders.txt", "orders\n");
  const std::string named = c.through_link ? "read.link" : c.file;
  if (c.through_link) {
    ASSERT_EQ(symlink(c.file.c_str(), (box.work() + "/read.link").c_str()), 0);
  }
  std::vector<std::string> args = {"--goe-orders", "orders.txt",   "--goe-realisations",
                                   "10",           "--pout-error", "se.tab"};
  for (const auto& [option, own_file] : kAddedOutputs) {
    args.push_back(option);
    args.push_back(option == c.option ? named : own_file);
  }
  const RunResult r = box.run_with_args(p.name, args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(lines_of(r.err).at(0), p.name + ": option " + c.option + " names '" + named +
                                       "', the file " + c.file + " of this run")
      << r.err;
  EXPECT_EQ(r.err.find("Opening"), std::string::npos) << "an input was read";
  for (const auto& [file, content] : p.inputs) EXPECT_EQ(box.read(file), content) << file;
  EXPECT_EQ(box.read("se.tab"), "standard errors\n");
  EXPECT_EQ(box.read("orders.txt"), "orders\n");
  for (const std::string& out : p.outputs) EXPECT_FALSE(box.exists(out)) << out;
  for (const auto& added : kAddedOutputs) EXPECT_FALSE(box.exists(added.second)) << added.second;
  EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Evaluators, AddedOutputOverReadFile,
                         testing::ValuesIn(read_file_collisions()),
                         [](const testing::TestParamInfo<ReadFileCollision>& param_info) {
                           std::string name = param_info.param.program + param_info.param.option +
                                              param_info.param.file +
                                              (param_info.param.through_link ? "_link" : "");
                           for (char& ch : name)
                             if (!std::isalnum((unsigned char)ch)) ch = '_';
                           return name;
                         });

// ---------------------------------------------------------------------------------
// (f) Outputs that are not regular files.

// Reads a FIFO of the working directory while a run writes it: opened before the run
// (non-blocking, so a run that never opens it cannot hang the test), read until the run
// has ended and the writer closed.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { drain(); }) {}
  ~FifoReader() {
    if (thread_.joinable()) finish();
  }
  bool opened() const { return fd_ >= 0; }
  // Call after the run: what came through the FIFO.
  std::string finish() {
    done_ = true;
    thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return text_;
  }

 private:
  void drain() {
    for (;;) {
      char buf[65536];
      const ssize_t n = fd_ >= 0 ? read(fd_, buf, sizeof buf) : 0;
      if (n > 0) {
        text_.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (done_) return;
      usleep(2000);  // no writer yet, or none any more: the run decides
    }
  }
  int fd_;
  std::atomic<bool> done_{false};
  std::string text_;
  std::thread thread_;
};

bool is_mode(const std::string& path, mode_t type) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// A FIFO as the CSV or as a table of the run: the run writes into it and it stays a
// FIFO (it used to be replaced by a regular file, its reader waiting for ever).
TEST(SpecialOutput, FifoIsWrittenInPlace) {
  const Program& p = program("decayout_pb196d");
  Sandbox reference;
  write_inputs(reference, p);
  ASSERT_EQ(reference.run_with_args(p.name, {"--csv", "cells.csv"}).status, 0);
  for (const std::string fifo : {"cells.csv", "pb196d_cr1_cm2.dat"}) {
    SCOPED_TRACE(fifo);
    Sandbox box;
    write_inputs(box, p);
    const std::string path = box.work() + "/" + fifo;
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    FifoReader reader(path);
    ASSERT_TRUE(reader.opened());
    const RunResult r = box.run_with_args(p.name, {"--csv", "cells.csv"});
    const std::string text = reader.finish();
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_TRUE(is_mode(path, S_IFIFO));
    EXPECT_EQ(text, reference.read(fifo));
    EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
  }
}

// Character devices made in the test's own directory (the system's are never written):
// the null device takes a table and stays a device; the full device refuses the CSV with
// the reason, as a full disk does, and stays a device. Root only (mknod).
TEST(SpecialOutput, CharacterDeviceIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  const Program& p = program("decayout_pb196d");
  Sandbox box;
  write_inputs(box, p);
  const std::string null_node = box.work() + "/pb196d_cr1_cm2.dat";
  const std::string full_node = box.work() + "/full";
  if (mknod(null_node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full_node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "mknod refused: " << std::strerror(errno);
  RunResult r = box.run(p.name);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(is_mode(null_node, S_IFCHR));
  r = box.run_with_args(p.name, {"--csv", "full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to write file full: No space left on device\n"), std::string::npos)
      << r.err.substr(0, 2000);
  EXPECT_TRUE(is_mode(full_node, S_IFCHR));
  EXPECT_TRUE(is_mode(null_node, S_IFCHR));
  EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
}

// A socket cannot be opened for writing: the run ends with the reason, the socket stays.
TEST(SpecialOutput, SocketIsNotReplaced) {
  const Program& p = program("decayout_pb196d");
  Sandbox box;
  write_inputs(box, p);
  const std::string path = box.work() + "/cells.sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const RunResult r = box.run_with_args(p.name, {"--csv", "cells.sock"});
  close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to create file cells.sock\ncells.sock: "), std::string::npos)
      << r.err.substr(0, 2000);
  EXPECT_TRUE(is_mode(path, S_IFSOCK));
  EXPECT_FALSE(box.exists("pb196d_cr1_cm2.dat"));
}

// A table name that is a symbolic link (to a file, through a chain of links, or to a file
// not there yet): the link stays a link, its target gets the new table, no temporary
// file is left beside either. It used to replace the link by a regular file and leave
// the target with the old table.
TEST(SpecialOutput, SymbolicLinkKeepsItsTargetUpToDate) {
  const Program& p = program("width_params_tb151a");
  Sandbox reference;
  write_inputs(reference, p);
  ASSERT_EQ(reference.run(p.name).status, 0);
  const std::string first = p.outputs.at(0), second = p.outputs.at(1);
  Sandbox box;
  write_inputs(box, p);
  ASSERT_EQ(mkdir((box.root() + "/kept").c_str(), 0755), 0);
  box.write("../kept/first.txt", "an earlier table\n");
  ASSERT_EQ(symlink("../kept/first.txt", (box.work() + "/hop").c_str()), 0);
  ASSERT_EQ(symlink("hop", (box.work() + "/" + first).c_str()), 0);
  ASSERT_EQ(symlink("../kept/second.txt", (box.work() + "/" + second).c_str()), 0);  // dangling
  const RunResult r = box.run(p.name);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_TRUE(is_mode(box.work() + "/" + first, S_IFLNK));
  EXPECT_TRUE(is_mode(box.work() + "/hop", S_IFLNK));
  EXPECT_TRUE(is_mode(box.work() + "/" + second, S_IFLNK));
  EXPECT_EQ(box.read("../kept/first.txt"), reference.read(first));
  EXPECT_EQ(box.read("../kept/second.txt"), reference.read(second));
  EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
  std::vector<std::string> kept_hidden;
  if (DIR* dir = opendir((box.root() + "/kept").c_str())) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        kept_hidden.push_back(e->d_name);
    closedir(dir);
  }
  EXPECT_EQ(kept_hidden, std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------
// (g) A run ended by a signal.

struct SignalCase {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  std::string fifo;  // an output made a FIFO nobody reads: the run waits in its open()
  std::string deck;  // standard input
  int sig;
  bool hangup_ignored = false;  // started with SIGHUP ignored (nohup): it must stay so
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// Starts build/bin/<program> in the working directory of `box`, standard input from
// `deck`, standard output and error into files of the sandbox root.
pid_t start_program(const Sandbox& box, const SignalCase& c) {
  box.write("../.stdin", c.deck);
  const std::string path = testing_support::program_path(c.program);
  std::vector<std::string> words = {path};
  words.insert(words.end(), c.args.begin(), c.args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.work().c_str()) != 0 || !std::freopen("../.stdin", "r", stdin) ||
        !std::freopen("../.stdout", "w", stdout) || !std::freopen("../.stderr", "w", stderr))
      _exit(127);
    signal(SIGHUP, c.hangup_ignored ? SIG_IGN : SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    box.apply_env();
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// True once a hidden temporary table has appeared in the working directory (10 s at most).
bool wait_for_temporary(const Sandbox& box) {
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
    if (!hidden_entries(box).empty()) return true;
    usleep(10000);
  }
  return false;
}

// The hidden ".<name>.XXXXXX" files used to stay behind when a signal ended a run.
class EndedBySignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EndedBySignal, RemovesTheTemporaryTables) {
  const SignalCase& c = GetParam();
  Sandbox box;
  Files earlier;
  if (c.program != "goe_pout") {
    write_inputs(box, program(c.program));
    for (const std::string& out : program(c.program).outputs)
      if (out != c.fifo) box.write(out, earlier[out] = "an earlier table\n");
  }
  ASSERT_EQ(mkfifo((box.work() + "/" + c.fifo).c_str(), 0644), 0);
  const pid_t pid = start_program(box, c);
  ASSERT_GT(pid, 0);
  const bool waiting = wait_for_temporary(box);
  if (c.hangup_ignored) {  // ignored: the run goes on waiting, its temporary file in place
    kill(pid, SIGHUP);
    usleep(200000);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "SIGHUP ended a run started with it ignored";
  }
  kill(pid, c.sig);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(waiting) << box.read("../.stderr").substr(0, 2000);
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.sig) << "status " << st;
  EXPECT_EQ(hidden_entries(box), std::vector<std::string>{});
  for (const auto& [name, content] : earlier) EXPECT_EQ(box.read(name), content) << name;
}

// goe_pout opens fort.13 after the table of standard errors (a temporary file); the
// evaluators open the CSV after their tables.
const char kGoeDeck[] = "7 5\n-1 1 1\n-1 0.5 0.5\n0 0 0 1 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    Programs, EndedBySignal,
    testing::Values(
        SignalCase{
            "EvaluatorTerm", "decayout_pb196d", {"--csv", "cells.csv"}, "cells.csv", "", SIGTERM},
        SignalCase{
            "EvaluatorInt", "width_params_tb151a", {"--csv", "cells.csv"}, "cells.csv", "", SIGINT},
        SignalCase{
            "EvaluatorHup", "decayout_pb196a", {"--csv", "cells.csv"}, "cells.csv", "", SIGHUP},
        SignalCase{"HangupIgnored",
                   "decayout_pb196d",
                   {"--csv", "cells.csv"},
                   "cells.csv",
                   "",
                   SIGTERM,
                   true},
        SignalCase{"GoePoutStandardError",
                   "goe_pout",
                   {"--standard-error", "se.tab"},
                   "fort.13",
                   kGoeDeck,
                   SIGTERM}),
    [](const testing::TestParamInfo<SignalCase>& param_info) { return param_info.param.name; });

}  // namespace

namespace {

// Every program of the build has its rows here: one added to the build and forgotten in
// this table fails. goe_pout's output faults have tests of their own
// (goe_pout_faults_test.cpp, standard_error_faults_test.cpp): its tables are written in
// place, row by row.
TEST(ProgramList, EveryBuiltProgramHasRows) {
  testing_support::expect_rows_for_every_built_program(
      SD_PROGRAM_LIST,
      [](const std::string& name) {
        bool found = name == "goe_pout";
        for (const Program& p : programs()) found = found || p.name == name;
        return found;
      },
      "output-fault");
}

}  // namespace
