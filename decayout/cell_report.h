// What an evaluator reports beyond its own tables: the cell file that --csv asks for (one
// machine-readable line per evaluated cell), the standard errors of pout that
// --pout-error supplies, and the summary line every successful run ends with.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "goe_table.h"
#include "orders_table.h"
#include "output_file.h"

namespace decayout {

// The sample a GOE table was computed from: its order nn (the SD state and nn - 1 ND
// states) and nstep realisations per outer point. It sets the table's finite-size limit
// x_limit(y) (finite_size_limit.h). The evaluators cannot read it from the table (the
// table does not hold it): the command line gives it (--goe-order, --goe-realisations).
struct GoeSample {
  int nn = 0;
  int nstep = 0;
  // Where the table's outer points were sampled at orders of their own (goe_pout
  // --orders: the ensemble engine's unbiased mode): the file (--goe-orders) and, once
  // read (CellReport::load_orders), the order of every row of the GOE table.
  std::string orders_file;
  std::vector<tables::PointOrder> point_orders;
  // The order row `row` of the GOE table was sampled at: the deck's nn without an
  // orders file.
  tables::PointOrder order_of_row(int row) const {
    if (point_orders.empty()) return {0, nn, false};
    return point_orders[row < (int)point_orders.size() ? row : (int)point_orders.size() - 1];
  }
};

// The added outputs a run was asked for on the command line; nullptr: not asked.
struct RunRequest {
  const char* csv = nullptr;         // cell file to write (--csv FILE)
  const char* pout_error = nullptr;  // standard-error table of the GOE table (--pout-error FILE)
  std::optional<GoeSample> sample;   // nn and nstep of the GOE table (--goe-order, ...)
  // --check: read every input as the run does (the tables, the standard errors, the
  // orders), echo nothing, write nothing, and stop there.
  bool check = false;
};

// Reads the values of --goe-order (nn) and --goe-realisations (nstep) into
// request->sample: both or neither, each a whole number from 1 to 2147483647, and only
// with --csv (the flags go to the cell file). False with the problem in `problem`.
bool read_goe_sample(const char* order, const char* realisations, RunRequest* request,
                     std::string* problem);
// The same with --goe-orders FILE (the orders per outer point) in place of --goe-order:
// one of the two, with --goe-realisations.
bool read_goe_sample(const char* order, const char* orders, const char* realisations,
                     RunRequest* request, std::string* problem);

// The action table ends at a lower spin index than the EMwidth table: the spins between
// are not evaluated (the warning of read_tables, decayout_tables.h).
struct ActionTableShort {
  int last_spin_index;          // the action table's last line
  int emwidth_last_spin_index;  // the EMwidth table's largest
  int from_spin_index;          // the first spin index not evaluated
  int to_spin_index;            // the last (step 2)
};

// Counts of one run, for the summary line and the summary file (--summary).
struct Summary {
  int cells = 0;          // cells evaluated (lines of the cell file)
  int clamped = 0;        // of them, placed on the GOE mesh's edge cell from outside it
  int unset_actions = 0;  // of them, on an action cell that no line of the table set (S = 0)
  // Every one of those cells, (E in MeV, spin), in the order evaluated: the lines name
  // the first kListedUnsetActions (unset_action_lines), the summary file all.
  std::vector<std::pair<double, double>> unset_cells;
  int nan_cells = 0;  // of them, whose result is not a number
  // Of them, read from a row of the GOE table whose cells take the large-spreading-width
  // limit (the orders file's marker; 0 without an orders file).
  int limit_cells = 0;
  std::optional<ActionTableShort> action_table_short;
  // The warning lines the run wrote on standard error, in their order, without their
  // line ends (CellReport::warn); the unset-action lines and the summary line follow.
  std::vector<std::string> warnings;

  // How far the looked-up cells can be trusted, from the cell file's columns of the same
  // names: reported by a run that reads its cells from a GOE table and was given the
  // table's nn and nstep (which go with the cell file), so that a run without them prints
  // the summary line as before.
  bool trust_reported = false;
  GoeSample sample;              // the GOE table's nn and nstep
  int beyond_limit = 0;          // finite_size = 1: x > x_limit(y)
  int below_x = 0, above_x = 0;  // clamped_x = -1, +1
  int below_y = 0, above_y = 0;  // clamped_y = -1, +1
  double max_lookup_error = 0;   // largest lookup_error (NaN ones left out)
};

// "<program>: summary: <c> of <t> cells clamped to the GOE mesh edge, <s> action cells in
// the visited range set by no line (S = 0 used), <n> NaN cells": a script reads it. When
// the trust counts are reported, the line goes on (before its line end) with
// "; trust: <f> cells beyond the finite-size limit x_limit (nn <nn>, nstep <nstep>),
// clamped x below <bx> above <ax>, clamped y below <by> above <ay>, largest lookup error
// <e>", <e> in %.3g.
std::string summary_line(const char* program, const Summary& summary);

// `format` and its arguments as printf writes them: a message line built once, to be
// written and kept alike.
std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The action cells set by no line that a run names one by one on standard error; the
// rest it counts.
inline constexpr int kListedUnsetActions = 10;

// "<program>: action cell E = <E> MeV, spin <I>: set by no line of the action table (S = 0
// used)" for each of the first cells of `summary`, then "<program>: and <n> more action
// cells set by no line" when there are more: empty when every cell had its line.
std::string unset_action_lines(const char* program, const Summary& summary);

// One line of the cell file. A quantity the program does not compute stays empty.
struct CellRow {
  std::optional<double> spin;          // true spin (hbar): 10.5 for 151Tb's spin index 10
  std::optional<double> e_mev;         // excitation energy above the SD yrast line, MeV
  std::optional<double> gamma_n;       // total ND width Gamma_N, MeV
  std::optional<double> gamma_s;       // SD E2 width Gamma_S, MeV
  std::optional<double> gamma_t;       // tunnelling width Gamma_T, MeV
  std::optional<double> rho_nd;        // ND level density, 1/MeV
  std::optional<double> rho_sd;        // SD level density, 1/MeV
  std::optional<double> x;             // log10(Gamma_T rho_ND)
  std::optional<double> y;             // log10(Gamma_S / Gamma_N)
  std::optional<int> cell_row;         // GOE mesh cell read: ff row
  std::optional<int> cell_col;         //   and sf column
  std::optional<bool> clamped;         // the point lay outside the mesh: edge cell taken
  std::optional<double> pout;          // decay-out probability
  std::optional<double> pout_stderr;   // its standard error
  std::optional<double> x_limit;       // the GOE table's finite-size limit at y
  std::optional<bool> finite_size;     // x > x_limit: the table is biased low there
  std::optional<int> clamped_x;        // -1 below the mesh in x, +1 above, 0 inside
  std::optional<int> clamped_y;        // likewise in y (within the row read)
  std::optional<double> pout_interp;   // 10^(bilinear interpolation of log10 <P>)
  std::optional<double> lookup_error;  // |pout_interp - pout|
  std::optional<bool> action_set;      // a line of the action table set the cell's action
  std::optional<double> action_s;      // the tunnelling action S used (0 where none was set)
  // Not a column: the row of the GOE table read takes the large-spreading-width limit
  // (the orders file says so), for the summary's count.
  bool limit_row = false;
};

// One column of the cell file: its name in the header, its unit ("" for a pure number)
// and meaning for --help and the README, and its field in a row. The header, every line
// and the help text are written from one table (cell_columns), so a column is added in
// one place.
struct CellColumn {
  const char* name;
  const char* unit;
  const char* meaning;
  std::string (*value)(const CellRow& row);  // the field, "" when the row lacks it
};

// The columns of the cell file, in their order.
const std::vector<CellColumn>& cell_columns();

// The header line of the cell file (without its newline): the column names.
std::string cell_file_header();

// The columns as --help lists them: "name [unit]  meaning", one a line, indented.
std::string cell_columns_help(const char* indent);

// A number as the cell file writes it: the shortest of %.15g, %.16g, %.17g that reads
// back as the same double; "nan" for any NaN, "inf" and "-inf".
std::string csv_number(double value);

// The cell file's line for `row` (with its newline).
std::string csv_line(const CellRow& row);

// Collects the cells of one run: counts them for the summary and, when the run was asked
// for a cell file, writes each as a line of it.
class CellReport {
 public:
  explicit CellReport(const RunRequest& request) : request_(request) {}

  // Reads the orders file of the sample, when there is one, with the orders reader
  // (orders_table.h), against the GOE table `goe_name` as read: its `goe_rows` rows and
  // the x of each, row_x[r]. False after the reader's message (the file and the line).
  bool load_orders(const char* goe_name, int goe_rows, const double* row_x);

  // Called by a program that reads its cells from a GOE table: given the table's nn and
  // nstep, the summary then reports the trust counts (Summary::trust_reported).

  void report_trust() {
    summary_.trust_reported = request_.sample.has_value();
    if (request_.sample) summary_.sample = *request_.sample;
  }

  // The GOE table's nn and nstep, when the command line gave them.
  const std::optional<GoeSample>& sample() const { return request_.sample; }

  // Creates the cell file (when asked for) beside its name and writes the header; false
  // after the message naming the file and the reason. Call after the program's own
  // tables were created, so that it is created only once every input has loaded.
  bool create();

  // One evaluated cell. `action`: the tunnelling action S the cell used, nullopt for a
  // program that reads none; `action_unset`: no line of the action table set it (S = 0
  // used). A cell counts as NaN when its pout is not a number or, for a program without
  // pout, when x or y is not.
  void add(CellRow row, std::optional<double> action, bool action_unset);

  // The cell file, or nullptr when the run was not asked for one. It is committed with
  // the program's own tables (tables::commit_all).
  tables::OutputFile* file() { return file_.is_open() ? &file_ : nullptr; }

  const Summary& summary() const { return summary_; }

  // Writes the warning line `line` (without its line end) on standard error and keeps it
  // for the summary file.
  void warn(const std::string& line);

 private:
  RunRequest request_;
  tables::OutputFile file_;
  Summary summary_;
};

// The standard errors of the mean decay-out probability <P> per GOE mesh cell, as
// goe_pout writes them beside its GOE table (same layout and mesh).
//
// The GOE table holds v = log10 <P>, and the evaluators that read it write pout = 10^v,
// which is <P> itself (to the five digits the table keeps): the standard error of their
// pout is the table's value for the cell, unchanged. A quantity f(<P>) would carry
// |f'(<P>)| times it to first order, e.g. SE / (<P> ln 10) for log10 pout.
struct PoutErrorTable {
  const char* goe_name;     // the GOE table the errors belong to (in the messages)
  tables::GoeReader shape;  // the error table's name and store shape (the GOE table's)
};

// Reads the error table into `store` with the GOE table reader and checks that its mesh
// (the six mesh values, the rows and each row's length) equals the GOE table's: `mesh`,
// `rows` and `row_length`. False after a message: the reader's own, or one naming both
// files when the meshes differ.
bool read_pout_error_table(const PoutErrorTable& table, const tables::GoeMesh& mesh, int rows,
                           const int* row_length, double* store);

}  // namespace decayout
