// The records of the decay-out evaluators and the list of them.
#include "programs.h"

#include <cstdio>
#include <cstdlib>

#include "decayout_run.h"
#include "decayout_tables.h"

namespace decayout {

const Config kDecayoutPb196a = {
    {"decayout_pb196a",
     "Decay-out probability pout of 196Pb, configuration a (even spins), looked up in the GOE\n"
     "table at x = log10(Gamma_T rho_ND), y = log10(Gamma_S/Gamma_N).",
     "  pb196_confa_EMwidth          EMwidth table\n"
     "  ../pb196a_action.act         action table: E (MeV) spin S, in the parent directory\n"
     "  $GOE_TABLE_PATH              GOE table (goe_pout's fort.13); see Environment\n",
     "  pouta_11.table               pout per even spin and excitation energy\n"
     "  pout_GOE_confa_allinfo_newcalc_11   x, y, pout and mesh cell of every cell\n",
     nullptr},                            // Environment: added by the program (GOE path)
    "pb196_confa_EMwidth",                // EMwidth table
    "../pb196a_action.act",               // action table, in the parent directory
    nullptr,                              // GOE table: the program supplies the path
    "pouta_11.table",                     // decay-out table
    "pout_GOE_confa_allinfo_newcalc_11",  // detail list
    Grid::kev100,                         // 200 x 200 cells of 100 keV
    Evaluation::goe_lookup,
    true,  // echo the input lines and dump the matrix
    0,     // spins 0, 2, 4, ...
    0,     // row label = spin
    0,     // first filler label = action_spin_max
    1.0,   // c_mass
};

const Config kDecayoutPb196b = {
    {"decayout_pb196b",
     "Decay-out probability pout of 196Pb, configuration b (odd spins), looked up in the GOE\n"
     "table at x = log10(Gamma_T rho_ND), y = log10(Gamma_S/Gamma_N).",
     "  pb196_confb_EMwidth          EMwidth table\n"
     "  ../pb196b_action.act         action table: E (MeV) spin S, in the parent directory\n"
     "  $GOE_TABLE_PATH              GOE table (goe_pout's fort.13); see Environment\n",
     "  poutb_11.table               pout per odd spin (row label spin - 1) and energy\n"
     "  pout_GOE_confb_allinfo_newcalc_11   x, y, pout and mesh cell of every cell\n",
     nullptr},                            // Environment: added by the program (GOE path)
    "pb196_confb_EMwidth",                // EMwidth table
    "../pb196b_action.act",               // action table, in the parent directory
    nullptr,                              // GOE table: the program supplies the path
    "poutb_11.table",                     // decay-out table
    "pout_GOE_confb_allinfo_newcalc_11",  // detail list
    Grid::kev100,                         // 200 x 200 cells of 100 keV
    Evaluation::goe_lookup,
    true,  // echo the input lines and dump the matrix
    1,     // spins 1, 3, 5, ...
    1,     // row label = spin - 1
    1,     // first filler label = action_spin_max + 1
    1.0,   // c_mass
};

const Config kDecayoutPb196d = {
    {"decayout_pb196d",
     "Decay-out probability of 196Pb, configuration d, from the closed formula\n"
     "min(1, sqrt(pi/2 Gamma_T rho_ND Gamma_N/Gamma_S)) on the 1-keV grid.",
     "  pb196_confd_EMwidth          EMwidth table\n"
     "  pb196d_action.act            action table: E (MeV) spin S\n",
     "  pb196d_cr1_cm2.dat           pout per odd spin (row label spin - 1) and energy\n", nullptr},
    "pb196_confd_EMwidth",  // EMwidth table
    "pb196d_action.act",    // action table
    nullptr,                // no GOE table
    "pb196d_cr1_cm2.dat",   // result table
    nullptr,                // no detail list (the listing goes to standard output)
    Grid::kev1,             // 5500 x 65 cells of 1 keV
    Evaluation::closed_formula,
    false,  // no echo
    1,      // spins 1, 3, 5, ...
    1,      // row label = spin - 1
    1,      // first filler label = action_spin_max + 1
    2.0,    // c_mass
};

const CurveConfig kDecayoutCurveTb151b = {
    {"decayout_curve_tb151b",
     "The 151Tb decay-out curve: log10 pout against log10(Gamma_down/D) at the GOE column\n"
     "with 0.29 < log10(Gamma_S/Gamma_N) < 0.31.",
     "  tb151_confb_EMwidth_zerofixed   EMwidth table\n"
     "  tb151b_action.act            action table (half-integer spins)\n"
     "  p_tb151.out                  GOE table (goe_pout's fort.13)\n",
     "  pout_GOE_plot_fig2_confd_newf.txt   two columns: G/level, log10 pout\n", nullptr},
    // EMwidth table: 100 keV per excitation index, no echo, widths kept as x1e8; lines
    // outside the store are left out (nothing reads the store).
    {"tb151_confb_EMwidth_zerofixed", 100, kCurveExc, kCurveSpin, false, 1.0,
     tables::OutOfRange::skip},
    // Action table on the 1-keV grid (index floor(1000 E)); 1.0 MeV and above is left out.
    {"tb151b_action.act", 1000.0, kCurveExc, kCurveSpin, false, false, tables::OutOfRange::skip},
    // GOE table of 151Tb: up to 1000 rows of up to 1000 values.
    {"p_tb151.out", kCurveRows, kCurveCols, tables::GoeValues::log10_mean_probability},
    "pout_GOE_plot_fig2_confd_newf.txt",
    0.29,  // sf window, both bounds excluded
    0.31,
};

const WidthParamsConfig kWidthParamsTb151a = {
    {"width_params_tb151a", "Width parameters and ratios of 151Tb, configuration a.",
     "  tb151_confa_EMwidth_zerofixed   EMwidth table\n"
     "  tb151a_action.act            action table (half-integer spins)\n",
     "  wiedenmuller_confa_zerofixed.txt   Gamma_N rho_ND, Gamma_T/(Gamma_S rho_ND), Gamma_N\n"
     "  ratios_confa_zerofixed.txt   Gamma_N/Gamma_S, Gamma_T rho_ND and log10 of both (y, x)\n",
     nullptr},
    // EMwidth table: 100 keV per row, no echo, slots 2 and 5 divided by 1e8; a line
    // outside the 200 x 200 store ends the program.
    {"tb151_confa_EMwidth_zerofixed", 100, kWidthExc, kWidthSpin, false, 100000000.0,
     tables::OutOfRange::fail},
    // Action table on the 100-keV grid (index floor(10 E)), each cell echoed on
    // standard output, the raw values not echoed.
    {"tb151a_action.act", 10.0, kWidthExc, kWidthSpin, false, true, tables::OutOfRange::fail},
    {1.0, false},  // c_mass = 1; quiet tunnelling width
    "wiedenmuller_confa_zerofixed.txt",
    "ratios_confa_zerofixed.txt",
    0,
    50,
    2,    // rows 0.0 .. 5.0 MeV in steps of 0.2 MeV
    0.5,  // spin index 10 is spin 10.5: the converted action tables' half-integer spins
};

const std::array<Program, 5>& all_programs() {
  static const std::array<Program, 5> list = {
      Program{&kDecayoutPb196a}, Program{&kDecayoutPb196b}, Program{&kDecayoutPb196d},
      Program{&kDecayoutCurveTb151b}, Program{&kWidthParamsTb151a}};
  return list;
}

const common::ProgramHelp& help_of(const Program& program) {
  return std::visit([](auto* record) -> const common::ProgramHelp& { return record->help; },
                    program);
}

const Program* find_program(std::string_view name) {
  return common::find_record(all_programs(), name, help_of);
}

namespace {

struct ReadersOf {
  const char* goe_table;
  tables::ProgramReaders operator()(const Config* record) const {
    Config with_path = *record;
    if (record->evaluation == Evaluation::goe_lookup) with_path.goe_table = goe_table;
    tables::ProgramReaders r;
    r.emwidth.push_back(emwidth_reader_of(with_path));
    r.action.push_back(action_reader_of(with_path));
    if (record->evaluation == Evaluation::goe_lookup) r.goe.push_back(goe_reader_of(with_path));
    return r;
  }
  tables::ProgramReaders operator()(const CurveConfig* record) const {
    return {{record->emwidth}, {record->action}, {record->goe}};
  }
  tables::ProgramReaders operator()(const WidthParamsConfig* record) const {
    return {{record->emwidth}, {record->action}, {}};
  }
};

}  // namespace

tables::ProgramReaders readers_of(const Program& program, const char* goe_table) {
  return std::visit(ReadersOf{goe_table}, program);
}

bool reads_goe_table_path(const Program& program) {
  const Config* const* config = std::get_if<const Config*>(&program);
  return config && (*config)->evaluation == Evaluation::goe_lookup;
}

bool reads_goe_table(const Program& program) {
  return reads_goe_table_path(program) || std::holds_alternative<const CurveConfig*>(program);
}

namespace {

// --csv with the columns of the cell file listed from its column table.
common::ValueOption csv_option() {
  static const std::string what =
      "      also write FILE: a CSV with a header line naming each quantity and its unit,\n"
      "      then one line per evaluated cell; a quantity the program does not compute is\n"
      "      an empty field. Its columns:\n" +
      cell_columns_help("        ");
  return {"--csv", "FILE", what.c_str()};
}

const common::ValueOption kPoutErrorOption = {
    "--pout-error", "FILE",
    "      the standard errors of <P> that goe_pout --standard-error wrote beside the GOE\n"
    "      table (same mesh, else an error): the pout_stderr column of the CSV; needs\n"
    "      --csv\n"};

// The GOE table's sample, for the finite-size limit x_limit of the CSV.
const common::ValueOption kGoeOrderOption = {
    "--goe-order", "NN",
    "      nn of the deck the GOE table was computed from (goe_pout's first read gives\n"
    "      nstep nn): with --goe-realisations, the x_limit and finite_size columns of the\n"
    "      CSV, and the trust counts on the summary line; needs --csv\n"};
const common::ValueOption kGoeOrdersOption = {
    "--goe-orders", "FILE",
    "      in place of --goe-order for a table whose outer points were sampled at orders\n"
    "      of their own (goe_pout --engine ensemble --bias-target): the file goe_pout\n"
    "      --orders wrote, one line \"x nn\" per row of the GOE table\n"};
const common::ValueOption kGoeRealisationsOption = {
    "--goe-realisations", "NSTEP",
    "      nstep of that deck (realisations per outer point); goes with --goe-order or\n"
    "      --goe-orders\n"};

const common::ValueOption kSummaryOption = {
    "--summary", "FILE",
    "      also write FILE: what the run counted and decided, as one JSON document (the\n"
    "      counts of the summary line, every cell whose action no line set, the trust\n"
    "      counts, every warning line); written only by a run that succeeds (a check\n"
    "      writes none), an earlier FILE kept otherwise\n"};

// One table alone: what a study checks before the programs that make the others have run.
const common::ValueOption kCheckTableOption = {
    "--check-table", "NAME",
    "    as --check for the one input NAME alone (a name of Reads above, as the program\n"
    "    opens it), read with the reader a run reads it with\n"};

}  // namespace

std::vector<common::ValueOption> options_of(const Program& program) {
  if (reads_goe_table(program))
    return {csv_option(),           kPoutErrorOption, kGoeOrderOption,      kGoeOrdersOption,
            kGoeRealisationsOption, kSummaryOption,   common::kCheckOption, kCheckTableOption};
  if (writes_summary(program))
    return {csv_option(), kSummaryOption, common::kCheckOption, kCheckTableOption};
  return {csv_option(), common::kCheckOption, kCheckTableOption};
}

bool writes_summary(const Program& program) {
  return std::holds_alternative<const Config*>(program) || reads_goe_table(program);
}

namespace {

struct Files {
  const char* goe_table;
  std::vector<std::string> operator()(const Config* record) const {
    std::vector<std::string> files = {record->emwidth_table, record->action_table,
                                      record->decayout_table};
    if (record->detail_list) files.push_back(record->detail_list);
    if (record->evaluation == Evaluation::goe_lookup && goe_table) files.push_back(goe_table);
    return files;
  }
  std::vector<std::string> operator()(const CurveConfig* record) const {
    return {record->emwidth.name, record->action.name, record->goe.name, record->curve_file};
  }
  std::vector<std::string> operator()(const WidthParamsConfig* record) const {
    return {record->emwidth.name, record->action.name, record->param_file, record->ratio_file};
  }
};

}  // namespace

std::vector<std::string> files_of(const Program& program, const char* goe_table) {
  return std::visit(Files{goe_table}, program);
}

const char* goe_table_path(const char* build_time) {
  const char* value = std::getenv(kGoeTableVariable);
  return value && value[0] != '\0' ? value : build_time;
}

std::string goe_table_help(const char* build_time) {
  return std::string("  ") + kGoeTableVariable +
         "               path of the GOE table; unset or empty: the path set at\n"
         "                               build time, " +
         build_time + "\n";
}

namespace {

struct Runner {
  const char* goe_table;
  const RunRequest& request;
  Summary* summary;
  // A check echoes nothing of what it reads.
  int operator()(const Config* record) const {
    Config cfg = *record;
    if (request.check) cfg.echo = false;
    if (record->evaluation != Evaluation::goe_lookup) return run_decayout(cfg, request, summary);
    if (!goe_table) {
      std::fprintf(stderr, "%s: built without a GOE table path (GOE_TABLE_PATH)\n",
                   record->help.name);
      return 1;
    }
    cfg.goe_table = goe_table;
    return run_decayout(cfg, request, summary);
  }
  int operator()(const CurveConfig* record) const { return run_curve(*record, request, summary); }
  int operator()(const WidthParamsConfig* record) const {
    WidthParamsConfig cfg = *record;
    if (request.check) cfg.action.echo_cells = cfg.action.echo_values = false;
    return run_width_params(cfg, request, summary);
  }
};

}  // namespace

int run(const Program& program, const char* goe_table, const RunRequest& request,
        Summary* summary) {
  return std::visit(Runner{goe_table, request, summary}, program);
}

}  // namespace decayout
