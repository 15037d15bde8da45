// What an evaluator reports beyond its own tables: the cell file that --csv asks for (one
// machine-readable line per evaluated cell), the standard errors of pout that
// --pout-error supplies, and the summary line every successful run ends with.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "goe_table.h"
#include "output_file.h"

namespace decayout {

// The added outputs a run was asked for on the command line; nullptr: not asked.
struct RunRequest {
  const char* csv = nullptr;         // cell file to write (--csv FILE)
  const char* pout_error = nullptr;  // standard-error table of the GOE table (--pout-error FILE)
};

// Counts of one run, for the summary line.
struct Summary {
  int cells = 0;          // cells evaluated (lines of the cell file)
  int clamped = 0;        // of them, placed on the GOE mesh's edge cell from outside it
  int unset_actions = 0;  // of them, on an action cell that no line of the table set (S = 0)
  int nan_cells = 0;      // of them, whose result is not a number
};

// "<program>: summary: <c> of <t> cells clamped to the GOE mesh edge, <s> action cells in
// the visited range set by no line (S = 0 used), <n> NaN cells": a script reads it.
std::string summary_line(const char* program, const Summary& summary);

// One line of the cell file. A quantity the program does not compute stays empty.
struct CellRow {
  std::optional<double> spin;         // true spin (hbar): 10.5 for 151Tb's spin index 10
  std::optional<double> e_mev;        // excitation energy above the SD yrast line, MeV
  std::optional<double> gamma_n;      // total ND width Gamma_N, MeV
  std::optional<double> gamma_s;      // SD E2 width Gamma_S, MeV
  std::optional<double> gamma_t;      // tunnelling width Gamma_T, MeV
  std::optional<double> rho_nd;       // ND level density, 1/MeV
  std::optional<double> rho_sd;       // SD level density, 1/MeV
  std::optional<double> x;            // log10(Gamma_T rho_ND)
  std::optional<double> y;            // log10(Gamma_S / Gamma_N)
  std::optional<int> cell_row;        // GOE mesh cell read: ff row
  std::optional<int> cell_col;        //   and sf column
  std::optional<bool> clamped;        // the point lay outside the mesh: edge cell taken
  std::optional<double> pout;         // decay-out probability
  std::optional<double> pout_stderr;  // its standard error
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

  // Creates the cell file (when asked for) beside its name and writes the header; false
  // after the message naming the file and the reason. Call after the program's own
  // tables were created, so that it is created only once every input has loaded.
  bool create();

  // One evaluated cell. `action_unset`: the cell's action was set by no line. A cell
  // counts as NaN when its pout is not a number or, for a program without pout, when x
  // or y is not.
  void add(const CellRow& row, bool action_unset);

  // The cell file, or nullptr when the run was not asked for one. It is committed with
  // the program's own tables (tables::commit_all).
  tables::OutputFile* file() { return file_.is_open() ? &file_ : nullptr; }

  const Summary& summary() const { return summary_; }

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
