// goe_pout: Monte Carlo GOE model of the decay-out probability. Reads the input deck on
// standard input; writes "fort.13" (log10 mean), "fort.14" (log10 variance) and, when
// asked, the weight dump "fort.12"; with --standard-error FILE also the standard error
// of the mean decay-out probability per (x, y). Runs the fast engine (OpenMP threads,
// vectorised solver), whose files are identical to the straightforward engine's, unless
// --engine names another of engine_kinds(). Built with MPI and started by an MPI
// launcher, it shares the realisations out among the ranks and still writes the same
// files.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "added_outputs.h"
#include "command_line.h"
#include "engine.h"
#include "engine_json.h"
#include "goe_pout.h"
#include "output_file.h"
#if defined(GOE_POUT_MPI)
#include "mpi_pout.h"
#endif

// What --help prints: what the program computes, reads and writes.
const common::ProgramHelp kHelp = {
    "goe_pout",
    "Monte Carlo GOE model of the decay-out probability: for every outer point\n"
    "x = log10(Gamma_down/D) it draws nstep Hamiltonians of order nn (one SD state coupled\n"
    "to nn - 1 GOE states), diagonalises them, and for every inner point\n"
    "y = log10(Gamma_S/Gamma_N) writes log10 of the mean decay-out probability.\n"
    "Usage: goe_pout [OPTION] < DECK; under MPI: mpirun -np N goe_pout [OPTION] < DECK.",
    "  standard input               the deck: nstep nn / x low high step / y low high step /\n"
    "                               six switches (0 0 0 1 0 0: diagonalise, Gaussian draws)\n",
    "  fort.13                      GOE table: log10 of the mean pout per (x, y)\n"
    "  fort.14                      log10 of its variance <P^2> - <P>^2 in single precision\n"
    "                               (rounding noise below ~1e-6, NaN near <P> = 1)\n"
    "  FILE                         with --standard-error FILE: the standard error of the\n"
    "                               mean pout per (x, y), in double\n"
    "  fort.12                      the weights of the last outer point, when the deck asks\n",
    nullptr,
    "--list-engines",
};

// The help of --engine: every engine of the list with what it does, wrapped to the width
// of the rest of --help.
std::string engine_help() {
  std::string text = "    the engine that computes the realisations (default: " +
                     std::string(goe::default_engine_kind().name) + "):\n";
  for (const goe::EngineKind& kind : goe::engine_kinds()) {
    std::string line = std::string("      ") + kind.name + ":";
    std::istringstream words(kind.summary);
    std::string word;
    while (words >> word) {
      if (line.size() + 1 + word.size() > 88) {
        text += line + "\n";
        line = "        ";
      } else {
        line += " ";
      }
      line += word;
    }
    text += line + "\n";
  }
  return text;
}

// The options of every engine of the list, in its order; an option two engines share
// is shown once, with the first one's help.
std::vector<const goe::EngineOption*> engine_options() {
  std::vector<const goe::EngineOption*> options;
  for (const goe::EngineKind& kind : goe::engine_kinds())
    for (const goe::EngineOption& option : kind.options) {
      bool listed = false;
      for (const goe::EngineOption* o : options)
        listed = listed || std::string(o->flag) == option.flag;
      if (!listed) options.push_back(&option);
    }
  return options;
}

// The outputs a run adds when asked, the engine and the engines' own options.
std::vector<common::ValueOption> options() {
  static const std::string engines = engine_help();
  std::vector<common::ValueOption> options = {
      {"--standard-error", "FILE",
       "    also write FILE: the standard error of the mean decay-out probability,\n"
       "    sqrt(sum_k (P_k - <P>)^2 / (n (n - 1))) over the n = nstep realisations,\n"
       "    computed in double from every P_k (accurate where fort.14 is noise or NaN,\n"
       "    near <P> = 1). The layout of fort.13 (mesh lines, then per x its header line\n"
       "    and the values five to a line), seven significant digits (1.234567E-03);\n"
       "    NaN where nstep = 1; in a cell that --bias-target fills from the\n"
       "    large-spreading-width limit, the limit's error estimate instead. Replaced\n"
       "    only by a run that succeeds.\n"},
      {"--engine", "NAME", engines.c_str()},
      {"--orders", "FILE",
       "    also write FILE: the order nn each outer point was sampled at, one line \"x nn\"\n"
       "    per outer point (the deck's nn but in the ensemble engine's unbiased mode, and\n"
       "    2147483647 where cells of the point take the large-spreading-width limit: the\n"
       "    large-nn value), for the evaluators' --goe-orders. Replaced only by a run that\n"
       "    succeeds.\n"},
      {"--summary", "FILE",
       "    also write FILE: what the run decided and counted, as JSON for the study tool\n"
       "    (the engine and its options in effect, the sizes, the finite-size limit, per\n"
       "    outer point its nn, its cells from the large-spreading-width limit and whether\n"
       "    it fell short of the bias target, and every added warning line). Replaced only\n"
       "    by a run that succeeds.\n"},
  };
  for (const goe::EngineOption* option : engine_options())
    options.push_back({option->flag, option->value_name, option->help.c_str()});
  options.push_back(
      {"--check", nullptr,
       "    read the deck and make the engine as a run would, with every check a run makes\n"
       "    before its first file (the limits, the meshes, what the engine refuses, the\n"
       "    added warnings), and write nothing: the same messages and exit status; no\n"
       "    problem: a line saying so on standard error, status 0\n"});
  return options;
}

// A whole unsigned decimal number of at most `max`, or false.
bool whole_number(const char* text, unsigned long long max, unsigned long long* value) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *value = v;
  return true;
}

// The value `text` of `option` within its range, or false.
bool option_value(const goe::EngineOption& option, const char* text, goe::OptionValue* value) {
  using Kind = goe::OptionNumber::Kind;
  switch (option.type) {
    case goe::EngineOption::Type::flag: return true;
    case goe::EngineOption::Type::integer: {
      const unsigned long long max = option.max.kind == Kind::integer ? option.max.integer : ~0ULL;
      unsigned long long n = 0;
      if (!whole_number(text, max, &n)) return false;
      if (option.min.kind == Kind::integer &&
          (n < option.min.integer || (option.min_exclusive && n == option.min.integer)))
        return false;
      value->integer = n;
      return true;
    }
    case goe::EngineOption::Type::real: {
      char* end = nullptr;
      errno = 0;
      const double f = std::strtod(text, &end);
      if (errno != 0 || end == text || *end != '\0' || !std::isfinite(f)) return false;
      if (option.min.kind == Kind::real &&
          !(option.min_exclusive ? f > option.min.real : f >= option.min.real))
        return false;
      if (option.max.kind == Kind::real && !(f <= option.max.real)) return false;
      value->real = f;
      return true;
    }
  }
  return false;
}

// The engine the command line chose, with its options: the options of the chosen kind
// set in its record, in the kind's order, each value within its range and each with the
// options it goes with. An option of another engine is a usage error. Returns -1 when
// the choice is usable, else the status of the usage error it printed.
int read_engine_choice(const common::OptionValues& values, const goe::EngineKind& kind,
                       const std::vector<common::ValueOption>& options, goe::EngineChoice* out) {
  for (const goe::EngineOption* option : engine_options())
    if (values.has(option->flag) && !kind.option(option->flag)) {
      const char* owner = "";
      for (const goe::EngineKind& k : goe::engine_kinds())
        if (!*owner && k.option(option->flag)) owner = k.name;
      return common::usage_error(kHelp, options,
                                 std::string(option->flag) + " is an option of the " + owner +
                                     " engine (--engine " + owner + ")");
    }
  std::shared_ptr<goe::EngineOptionsRecord> record;
  if (kind.default_options) record = kind.default_options();
  for (const goe::EngineOption& option : kind.options) {
    const char* text = values.get(option.flag);
    if (!text) continue;
    goe::OptionValue value;
    if (!option_value(option, text, &value))
      return common::usage_error(
          kHelp, options, std::string(option.flag) + " '" + text + "' is not " + option.range_text);
    for (const std::string& key : option.requires) {
      const goe::EngineOption* needed = nullptr;
      for (const goe::EngineOption& o : kind.options)
        if (o.key() == key) needed = &o;
      if (needed && !values.has(needed->flag))
        return common::usage_error(kHelp, options,
                                   std::string(option.flag) + " goes with " + needed->flag);
    }
    option.set(*record, value);
  }
  *out = goe::EngineChoice(kind, std::move(record));
  // The options in effect: those given, and those that take a default value without.
  for (const goe::EngineOption& option : kind.options) {
    goe::OptionValue value;
    if (const char* text = values.get(option.flag))
      option_value(option, text, &value);
    else if (option.default_value.kind != goe::OptionNumber::Kind::none)
      value = {option.default_value.integer, option.default_value.real};
    else
      continue;
    out->in_effect.emplace_back(&option, value);
  }
  return -1;
}

// goe_pout --list-engines: the engines as data for the study tool (engine_json.h), on
// standard output.
int list_engines() {
#if defined(GOE_POUT_MPI)
  const bool with_mpi = true;
#else
  const bool with_mpi = false;
#endif
  std::fputs(goe::engines_json(common::version_line(kHelp), with_mpi).c_str(), stdout);
  return tables::finish_standard_output(0);
}

int main(int argc, char** argv) {
  // A closed standard stream must not become fort.13 when the tables are opened.
  if (!tables::guard_standard_descriptors()) return 1;
  // A query answered alone, as --help and --version are.
  if (argc == 2 && std::string(argv[1]) == "--list-engines") return list_engines();
  const std::vector<common::ValueOption> kOptions = options();
  common::OptionValues values;
  if (const int answered = common::answer_command_line(argc, argv, kHelp, kOptions, &values);
      answered >= 0)
    return answered;
  goe::AddedOutputs added;
  // An added table may not replace a file of this run (its tables, its dump, its deck)
  // nor another added output.
  const std::vector<common::AddedOutput> outputs = {
      {"--standard-error", values.get("--standard-error")},
      {"--orders", values.get("--orders")},
      {"--summary", values.get("--summary")}};
  if (std::string problem; !common::check_added_outputs(
          {"fort.13", "fort.14", "fort.12", common::kStandardInput}, outputs, &problem))
    return common::usage_error(kHelp, kOptions, problem);
  if (const char* file = values.get("--standard-error")) added.standard_error = file;
  if (const char* file = values.get("--orders")) added.orders = file;
  if (const char* file = values.get("--summary")) added.summary = file;
  added.version = common::version_line(kHelp);
  const goe::EngineKind* kind = &goe::default_engine_kind();
  if (const char* name = values.get("--engine")) {
    kind = goe::find_engine_kind(name);
    if (!kind)
      return common::usage_error(kHelp, kOptions, std::string("no engine named '") + name + "'");
  }
  goe::EngineChoice engine(*kind);
  if (const int status = read_engine_choice(values, *kind, kOptions, &engine); status >= 0)
    return status;
  if (values.has("--check")) {
    // The deck is read once, by rank 0 under an MPI launcher, as for a run.
    bool lead = true;
#if defined(GOE_POUT_MPI)
    const int status = goe::started_by_mpi_launcher()
                           ? goe::goe_pout_mpi_check(&argc, &argv, stdin, engine, &lead)
                           : goe::check_goe_pout(stdin, engine);
#else
    const int status = goe::check_goe_pout(stdin, engine);
#endif
    if (status == 0 && lead) common::report_check_passed(kHelp);
    return tables::finish_standard_output(status);
  }
#if defined(GOE_POUT_MPI)
  if (goe::started_by_mpi_launcher())
    return tables::finish_standard_output(
        goe::goe_pout_mpi_main(&argc, &argv, stdin, engine, goe::OperatorPause(), added));
#endif
  return tables::finish_standard_output(
      goe::goe_pout_main(stdin, engine, goe::OperatorPause(), added));
}
