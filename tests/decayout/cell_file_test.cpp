// The evaluators' added outputs: the cell file of --csv, the standard errors of
// --pout-error and the summary line every successful run ends with. The cell files are
// read back as CSV here and checked against values derived by hand:
//   with action S = 0 and rho_SD = 1, Gamma_T = (0.5 / 3.1415927) / 2 = 0.07957747037...
//   MeV; with rho_ND = 1 and Gamma_S = Gamma_N, x = log10(Gamma_T) = -1.09921 and y = 0,
//   which on the ff mesh -5 .. -1 (step 1) and the sf mesh -3.5 .. 1.5 (step 0.5) is cell
//   row 3, column 7.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cell_report.h"
#include "run_program.h"

namespace {

using testing_support::lines_of;
using testing_support::RunResult;
using testing_support::Sandbox;

const char kHeader[] =
    "spin,E_MeV,Gamma_N_MeV,Gamma_S_MeV,Gamma_T_MeV,rho_ND_per_MeV,rho_SD_per_MeV,x,y,"
    "cell_row,cell_col,clamped,pout,pout_stderr,x_limit,finite_size,clamped_x,clamped_y,"
    "pout_interp,lookup_error,action_set,S";
const double kGammaT = (0.5 / 3.1415927) / 2;  // S = 0, rho_SD = 1

// ---------------------------------------------------------------------------------
// The cell file read back.

struct Csv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  // Field `column` of row `row`, "" when empty.
  const std::string& at(size_t row, const std::string& column) const {
    for (size_t k = 0; k < header.size(); ++k)
      if (header[k] == column) return rows.at(row).at(k);
    ADD_FAILURE() << "no column " << column;
    static const std::string none;
    return none;
  }
  double number(size_t row, const std::string& column) const {
    const std::string& text = at(row, column);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    EXPECT_TRUE(!text.empty() && *end == '\0') << column << " '" << text << "'";
    return v;
  }
};

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

Csv parse_csv(const std::string& text) {
  Csv csv;
  std::vector<std::string> lines = lines_of(text);
  if (lines.empty()) return csv;
  csv.header = fields_of(lines[0]);
  for (size_t k = 1; k < lines.size(); ++k) {
    csv.rows.push_back(fields_of(lines[k]));
    EXPECT_EQ(csv.rows.back().size(), csv.header.size()) << "line " << k + 1 << ": " << lines[k];
  }
  return csv;
}

// ---------------------------------------------------------------------------------
// Fixtures.

// One 196Pb EMwidth line: spin, exc (keV), E2_ND, E1_ND, sum (Gamma_N), E2_SD (Gamma_S),
// rho_ND, rho_SD; widths x 1e8 as the table holds them.
std::string em_line(int spin, int exc, double sum, double e2sd, const char* lev_nd) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                " %d.000000  %d  0.2500000000  0.7500000000  %12.10f  %f  %s  1.0\n", spin, exc,
                sum, e2sd, lev_nd);
  return buf;
}

// Spins 0 .. max_spin, 26 energies each: Gamma_N = Gamma_S = 1e-8 MeV, rho_ND = rho_SD = 1.
std::string uniform_emwidth(int max_spin) {
  std::string t;
  for (int s = max_spin; s >= 0; --s)
    for (int e = 0; e <= 5000; e += 200) t += em_line(s, e, 1.0, 1.0, "1.000000");
  return t;
}

// Action lines of `spin` at 0, 0.2, ..., 5.0 MeV, S = 0, without the one at `skip_kev`.
std::string action_lines(int spin, int skip_kev = -1) {
  std::string t;
  for (int e = 0; e <= 5000; e += 200)
    if (e != skip_kev)
      t += std::to_string(e / 1000) + "." + std::to_string(e % 1000 / 100) + "  " +
           std::to_string(spin) + ".0  0.0\n";
  return t;
}

// A GOE-layout table: two mesh lines, per row a header and `cols` values five to a line.
std::string goe_text(const char* ff_mesh, const char* sf_mesh, int rows, int cols,
                     const std::function<std::string(int, int)>& value) {
  std::string t = std::string(ff_mesh) + "\n" + sf_mesh + "\n";
  for (int r = 0; r < rows; ++r) {
    t += "     -5.00000  0.10000E-04\n";
    for (int c = 0; c < cols; ++c)
      t += " " + value(r, c) + ((c % 5 == 4 || c == cols - 1) ? "\n" : "");
  }
  return t;
}

const char kFf[] = "  -5.00000 -1.00000  1.00000";  // rows 0..4
const char kSf[] = "  -3.50000  1.50000  0.50000";  // columns 0..10

// The 196Pb GOE table: all -1 but cell [3][7] = -0.5 and row 4 = -2.
std::string pb196_goe() {
  return goe_text(kFf, kSf, 5, 11, [](int r, int c) {
    return std::string(r == 4 ? "-2.00000" : (r == 3 && c == 7 ? "-0.50000" : "-1.00000"));
  });
}

// Standard error of cell (r, c): (100 r + c + 1) 1e-5, e.g. [3][7] = 0.30800E-02.
std::string error_text(int r, int c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5E", (100 * r + c + 1) * 1e-5);
  return buf;
}

// The 151Tb GOE table of the curve: ff 1.0, 1.5, 2.0; sf 0.295, 0.305, 0.315, of which
// 0.295 and 0.305 lie in the curve's window; entry [r][c] = -r.0c.
const char kCurveFf[] = "  1.00000  2.00000  0.50000";
const char kCurveSf[] = "  0.29500  0.31500  0.01000";
std::string curve_goe() {
  return goe_text(kCurveFf, kCurveSf, 3, 3,
                  [](int r, int c) { return "-" + std::to_string(r) + ".0" + std::to_string(c); });
}

// Writes the sandbox's 196Pb GOE table and names it to the program.
void use_pb196_goe(Sandbox& box) {
  box.write("../p.out", pb196_goe());
  box.set_env("GOE_TABLE_PATH", box.root() + "/p.out");
}

// ---------------------------------------------------------------------------------
// Each program's cell file on its fixture.

// A field of the checked row (or of row `row`): exact text, or a number within `tolerance`.
struct Field {
  const char* column;
  const char* text;  // nullptr: compare `value`
  double value = 0, tolerance = 0;
  int row = -1;  // -1: the case's row
};

struct ProgramCase {
  const char* name;
  const char* program;
  std::function<void(Sandbox&)> setup;
  std::vector<const char*> outputs;  // the program's own tables
  size_t cells;                      // lines after the header
  const char* summary;               // the counts part of the summary line
  size_t row;                        // the row checked field by field
  std::vector<Field> fields;
  std::vector<std::string> spins;  // the spin field of every row, in order; empty: skip
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

std::vector<ProgramCase> program_cases() {
  std::vector<ProgramCase> v;
  // decayout_pb196a, spin 0: exc 0 has no ND minima (x is NaN), exc 200 lies far above the
  // ff mesh (rho_ND = 1e9: x = 7.9, clamped to row 4), the action line of 1.0 MeV is
  // missing. Row 2 (0.4 MeV) is an ordinary cell.
  v.push_back(
      {"A",
       "decayout_pb196a",
       [](Sandbox& box) {
         std::string em =
             em_line(0, 0, 0.0, 1.0, "-nan") + em_line(0, 200, 1.0, 1.0, "1000000000.000000");
         for (int e = 400; e <= 5000; e += 200) em += em_line(0, e, 1.0, 1.0, "1.000000");
         box.write("pb196_confa_EMwidth", em);
         box.write("../pb196a_action.act", action_lines(0, 1000));
         use_pb196_goe(box);
       },
       {"pouta_11.table", "pout_GOE_confa_allinfo_newcalc_11"},
       26,
       "1 of 26 cells clamped to the GOE mesh edge, 1 action cells in the visited "
       "range set by no line (S = 0 used), 1 NaN cells",
       2,
       {{"spin", "0"},
        {"E_MeV", "0.4"},
        {"Gamma_N_MeV", nullptr, 1e-8, 1e-22},
        {"Gamma_S_MeV", nullptr, 1e-8, 1e-22},
        {"Gamma_T_MeV", nullptr, kGammaT, 1e-16},
        {"rho_ND_per_MeV", "1"},
        {"rho_SD_per_MeV", "1"},
        {"x", nullptr, std::log10(kGammaT), 1e-14},
        {"y", "0"},
        {"cell_row", "3"},
        {"cell_col", "7"},
        {"clamped", "0"},
        {"pout", nullptr, 0.31622776601683794, 1e-15},
        {"pout_stderr", ""},
        // x = -1.09921 lies fx = x + 2 = 0.90079 of the way from row 3 to row 4 at
        // column 7 (y = 0 on the mesh point): log10 pout_interp = -0.5 (1 - fx) - 2 fx
        {"clamped_x", "0"},
        {"clamped_y", "0"},
        {"pout_interp", nullptr, std::pow(10.0, -0.5 - 1.5 * (2 + std::log10(kGammaT))), 1e-15},
        {"lookup_error", nullptr, 0.30214088632158653, 1e-14},
        {"x_limit", ""},  // no --goe-order
        {"finite_size", ""},
        // 0 MeV: no mesh cell for a NaN x
        {"x", "nan", 0, 0, 0},
        {"pout", "nan", 0, 0, 0},
        {"cell_row", "", 0, 0, 0},
        {"clamped", "", 0, 0, 0},
        // 0.2 MeV: outside the mesh, the edge cell [4][7] taken, 10^-2
        {"x", nullptr, std::log10(kGammaT * 1e9), 1e-14, 1},
        {"cell_row", "4", 0, 0, 1},
        {"cell_col", "7", 0, 0, 1},
        {"clamped", "1", 0, 0, 1},
        {"pout", nullptr, 0.01, 1e-17, 1},
        {"clamped_x", "1", 0, 0, 1},
        {"clamped_y", "0", 0, 0, 1},
        {"pout_interp", nullptr, 0.01, 1e-17, 1},  // along row 4, all -2
        {"lookup_error", "0", 0, 0, 1},
        {"clamped_x", "", 0, 0, 0},
        {"pout_interp", "", 0, 0, 0}},
       {}});
  // decayout_pb196b: spin 1 only (the action table's last spin), table label 0.
  v.push_back({"B",
               "decayout_pb196b",
               [](Sandbox& box) {
                 box.write("pb196_confb_EMwidth", uniform_emwidth(2));
                 box.write("../pb196b_action.act", action_lines(1));
                 use_pb196_goe(box);
               },
               {"poutb_11.table", "pout_GOE_confb_allinfo_newcalc_11"},
               26,
               "0 of 26 cells clamped to the GOE mesh edge, 0 action cells in the visited "
               "range set by no line (S = 0 used), 0 NaN cells",
               25,
               {{"spin", "1"},
                {"E_MeV", "5"},
                {"cell_row", "3"},
                {"cell_col", "7"},
                {"clamped", "0"},
                {"pout", nullptr, 0.31622776601683794, 1e-15}},
               std::vector<std::string>(26, "1")});
  // decayout_pb196d on the 1-keV grid: spins 1 and 3, an action line at 0 MeV of each
  // only. pout = sqrt((pi/2) Gamma_T) = sqrt(0.125); no mesh cell.
  v.push_back({"D",
               "decayout_pb196d",
               [](Sandbox& box) {
                 box.write("pb196_confd_EMwidth", uniform_emwidth(3));
                 box.write("pb196d_action.act", "0.0  1.0  0.0\n0.0  3.0  0.0\n");
               },
               {"pb196d_cr1_cm2.dat"},
               52,
               "0 of 52 cells clamped to the GOE mesh edge, 50 action cells in the visited "
               "range set by no line (S = 0 used), 0 NaN cells",
               27,
               {{"spin", "3"},
                {"E_MeV", "0.2"},
                {"Gamma_T_MeV", nullptr, kGammaT, 1e-16},
                {"x", nullptr, std::log10(kGammaT), 1e-14},
                {"y", "0"},
                {"cell_row", ""},
                {"cell_col", ""},
                {"clamped", ""},
                {"pout", nullptr, std::sqrt(0.125), 1e-15},
                {"pout_stderr", ""},
                {"x_limit", ""},
                {"finite_size", ""},
                {"clamped_x", ""},
                {"clamped_y", ""},
                {"pout_interp", ""},
                {"lookup_error", ""}},
               [] {
                 std::vector<std::string> s(26, "1");
                 s.resize(52, "3");
                 return s;
               }()});
  // decayout_curve_tb151b: the rows of columns 0 and 1, column by column; row 4 is
  // ff 1.5, sf 0.305, entry -1.01.
  v.push_back({"Curve",
               "decayout_curve_tb151b",
               [](Sandbox& box) {
                 box.write("tb151_confb_EMwidth_zerofixed",
                           " 10.500000  200  1.0  1.0  1.0  1.0  1.0  1.0\n");
                 box.write("tb151b_action.act", "0.2  10.5  0.0\n");
                 box.write("p_tb151.out", curve_goe());
               },
               {"pout_GOE_plot_fig2_confd_newf.txt"},
               6,
               "0 of 6 cells clamped to the GOE mesh edge, 0 action cells in the visited "
               "range set by no line (S = 0 used), 0 NaN cells",
               4,
               {{"spin", ""},
                {"E_MeV", ""},
                {"Gamma_T_MeV", ""},
                {"x", "1.5"},
                {"y", nullptr, 0.305, 1e-15},
                {"cell_row", "1"},
                {"cell_col", "1"},
                {"clamped", "0"},
                {"pout", nullptr, std::pow(10.0, -1.01), 1e-16},
                {"pout_stderr", ""},
                // a mesh point itself: read exactly, nothing clamped
                {"clamped_x", "0"},
                {"clamped_y", "0"},
                {"pout_interp", nullptr, std::pow(10.0, -1.01), 1e-16},
                {"lookup_error", "0"}},
               std::vector<std::string>(6, "")});
  // width_params_tb151a, spin 10.5: Gamma_N = 2 MeV, Gamma_S = 0.5 MeV, rho_ND = 4 at
  // 0.2 MeV, 0.4 MeV (no action line) and 0.6 MeV, where rho_ND is NaN.
  v.push_back({"WidthParams",
               "width_params_tb151a",
               [](Sandbox& box) {
                 std::string em;
                 for (const char* exc_rho : {"200  1.0  1.0  200000000.0  50000000.0  4.0",
                                             "400  1.0  1.0  200000000.0  50000000.0  4.0",
                                             "600  1.0  1.0  200000000.0  50000000.0  nan"})
                   em += std::string(" 10.500000  ") + exc_rho + "  1.0\n";
                 box.write("tb151_confa_EMwidth_zerofixed", em);
                 box.write("tb151a_action.act", "0.2  10.5  0.0\n0.6  10.5  0.0\n");
               },
               {"wiedenmuller_confa_zerofixed.txt", "ratios_confa_zerofixed.txt"},
               3,
               "0 of 3 cells clamped to the GOE mesh edge, 1 action cells in the visited "
               "range set by no line (S = 0 used), 1 NaN cells",
               0,
               {{"spin", "10.5"},
                {"E_MeV", "0.2"},
                {"Gamma_N_MeV", "2"},
                {"Gamma_S_MeV", "0.5"},
                {"Gamma_T_MeV", nullptr, kGammaT, 1e-16},
                {"rho_ND_per_MeV", "4"},
                {"x", nullptr, std::log10(4 * kGammaT), 1e-14},
                {"y", nullptr, std::log10(0.25), 1e-15},
                {"cell_row", ""},
                {"clamped", ""},
                {"pout", ""},
                {"pout_stderr", ""},
                {"clamped_x", ""},
                {"pout_interp", ""}},
               std::vector<std::string>(3, "10.5")});
  return v;
}

class CellFile : public testing::TestWithParam<ProgramCase> {};

// The cell file: its header, one line per evaluated cell (no filler), the hand-derived
// fields of one row; the summary line closes standard error.
TEST_P(CellFile, HoldsEveryEvaluatedCell) {
  const ProgramCase& c = GetParam();
  Sandbox box;
  c.setup(box);
  RunResult r = box.run_with_args(c.program, {"--csv", "cells.csv"});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 1000);
  const Csv csv = parse_csv(box.read("cells.csv"));
  EXPECT_EQ(lines_of(box.read("cells.csv")).at(0), kHeader);
  ASSERT_EQ(csv.rows.size(), c.cells);
  for (const Field& f : c.fields) {
    const size_t row = f.row < 0 ? c.row : static_cast<size_t>(f.row);
    SCOPED_TRACE(std::string(f.column) + " of row " + std::to_string(row));
    if (f.text)
      EXPECT_EQ(csv.at(row, f.column), f.text);
    else
      EXPECT_NEAR(csv.number(row, f.column), f.value, f.tolerance);
  }
  for (size_t k = 0; k < c.spins.size(); ++k) EXPECT_EQ(csv.at(k, "spin"), c.spins[k]) << k;
  const std::vector<std::string> err = lines_of(r.err);
  EXPECT_EQ(err.back(), std::string(c.program) + ": summary: " + c.summary);
}

// Asking for the cell file changes nothing else: the same tables, standard output and
// standard error as a run without options.
TEST_P(CellFile, LeavesEverythingElseAsWithoutOptions) {
  const ProgramCase& c = GetParam();
  Sandbox plain, with_csv;
  c.setup(plain);
  c.setup(with_csv);
  RunResult a = plain.run(c.program);
  RunResult b = with_csv.run_with_args(c.program, {"--csv=cells.csv"});
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(a.out, b.out);
  // The GOE table path (in each sandbox's own parent) is the one difference allowed.
  auto strip = [](std::string text, const Sandbox& box) {
    for (size_t at; (at = text.find(box.root())) != std::string::npos;)
      text.erase(at, box.root().size());
    return text;
  };
  EXPECT_EQ(strip(a.err, plain), strip(b.err, with_csv));
  for (const char* out : c.outputs) EXPECT_EQ(plain.read(out), with_csv.read(out)) << out;
  EXPECT_FALSE(plain.exists("cells.csv"));
}

// A cell file that cannot be created ends the run before any table takes its name: the
// tables of an earlier run stay, and no summary is printed.
TEST_P(CellFile, UncreatableFileFailsAndKeepsEarlierTables) {
  const ProgramCase& c = GetParam();
  Sandbox box;
  c.setup(box);
  for (const char* out : c.outputs) box.write(out, std::string("earlier ") + out + "\n");
  RunResult r = box.run_with_args(c.program, {"--csv", "no_such_dir/cells.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(testing_support::ends_with_report(
      r.err, "Unable to create file no_such_dir/cells.csv\n", "no_such_dir/cells.csv"))
      << r.err.substr(r.err.size() > 500 ? r.err.size() - 500 : 0);
  EXPECT_NE(r.err.find("no_such_dir/cells.csv: No such file or directory\n"), std::string::npos);
  for (const char* out : c.outputs)
    EXPECT_EQ(box.read(out), std::string("earlier ") + out + "\n") << out;
}

INSTANTIATE_TEST_SUITE_P(Programs, CellFile, testing::ValuesIn(program_cases()),
                         [](const testing::TestParamInfo<ProgramCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------------
// --pout-error: the standard errors of <P> that belong to the GOE table.

struct ErrorCase {
  const char* name;
  const char* program;
  std::function<void(Sandbox&)> setup;  // inputs, with the GOE table
  const char* goe_name;                 // as the messages name the GOE table
  std::string errors;                   // the standard-error table, same mesh
  std::string other_mesh;               // one of the same shape on another mesh
  std::vector<const char*> outputs;
  std::vector<std::pair<size_t, std::string>> expected;  // (row, error_text of its cell)
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

std::vector<ErrorCase> error_cases() {
  const std::vector<ProgramCase> programs = program_cases();
  return {
      // Row 1 is the clamped cell: the edge cell [4][7] is the one read.
      {"A",
       "decayout_pb196a",
       programs[0].setup,
       "<root>/p.out",
       goe_text(kFf, kSf, 5, 11, error_text),
       goe_text("  -4.00000  0.00000  1.00000", kSf, 5, 11, error_text),
       programs[0].outputs,
       {{1, error_text(4, 7)}, {2, error_text(3, 7)}}},
      {"Curve",
       "decayout_curve_tb151b",
       programs[3].setup,
       "p_tb151.out",
       goe_text(kCurveFf, kCurveSf, 3, 3, error_text),
       goe_text("  1.00100  2.00100  0.50000", kCurveSf, 3, 3, error_text),
       programs[3].outputs,
       {{0, error_text(0, 0)}, {4, error_text(1, 1)}, {5, error_text(2, 1)}}},
  };
}

class PoutError : public testing::TestWithParam<ErrorCase> {};

// The pout_stderr column is the error table's value at the cell the pout came from (pout
// is <P> itself, so its standard error is the table's unchanged).
TEST_P(PoutError, ColumnIsTheTableCell) {
  const ErrorCase& c = GetParam();
  Sandbox box;
  c.setup(box);
  box.write("errors.out", c.errors);
  RunResult r = box.run_with_args(c.program, {"--csv", "cells.csv", "--pout-error", "errors.out"});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 1000);
  const Csv csv = parse_csv(box.read("cells.csv"));
  for (const auto& [row, text] : c.expected)
    EXPECT_EQ(csv.number(row, "pout_stderr"), std::strtod(text.c_str(), nullptr)) << row;
}

// An error table of another mesh is refused with both files named; no table is written.
TEST_P(PoutError, OtherMeshIsRefused) {
  const ErrorCase& c = GetParam();
  Sandbox box;
  c.setup(box);
  box.write("errors.out", c.other_mesh);
  RunResult r = box.run_with_args(c.program, {"--csv", "cells.csv", "--pout-error", "errors.out"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_FALSE(err.empty());
  std::string goe = c.goe_name;
  if (goe.rfind("<root>", 0) == 0) goe.replace(0, 6, box.root());
  EXPECT_NE(err.back().find("errors.out"), std::string::npos) << err.back();
  EXPECT_NE(err.back().find(goe), std::string::npos) << err.back();
  EXPECT_FALSE(box.exists("cells.csv"));
  for (const char* out : c.outputs) EXPECT_FALSE(box.exists(out)) << out;
}

// The errors go to the cell file only: without --csv the option is a usage error.
TEST_P(PoutError, NeedsTheCellFile) {
  const ErrorCase& c = GetParam();
  Sandbox box;
  c.setup(box);
  box.write("errors.out", c.errors);
  RunResult r = box.run_with_args(c.program, {"--pout-error", "errors.out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(std::string(c.program) + ": option --pout-error needs --csv", 0), 0u)
      << r.err;
  for (const char* out : c.outputs) EXPECT_FALSE(box.exists(out)) << out;
}

INSTANTIATE_TEST_SUITE_P(Programs, PoutError, testing::ValuesIn(error_cases()),
                         [](const testing::TestParamInfo<ErrorCase>& i) {
                           return std::string(i.param.name);
                         });

// --pout-error belongs to the programs that read a GOE table only.
TEST(PoutErrorOption, UnknownToProgramsWithoutGoeTable) {
  for (const char* program : {"decayout_pb196d", "width_params_tb151a"}) {
    Sandbox box;
    RunResult r = box.run_with_args(program, {"--csv", "c.csv", "--pout-error", "e.out"});
    EXPECT_EQ(r.status, 2) << program;
    EXPECT_NE(r.err.find("unknown argument '--pout-error'"), std::string::npos) << r.err;
  }
}

// A cell with Gamma_S = 0 has no place on the GOE mesh (y = log10 0): x and y stay empty in
// every configuration, pout is 1 (a and b: 10^0 without a lookup; d: the formula's cap).
TEST(ZeroSdWidth, NoMeshPointInAnyConfiguration) {
  struct Case {
    const char* program;
    std::function<void(Sandbox&)> setup;
  } cases[] = {
      {"decayout_pb196a",
       [](Sandbox& box) {
         std::string em = em_line(0, 0, 1.0, 0.0, "1.000000");
         for (int e = 200; e <= 5000; e += 200) em += em_line(0, e, 1.0, 1.0, "1.000000");
         box.write("pb196_confa_EMwidth", em);
         box.write("../pb196a_action.act", action_lines(0));
         use_pb196_goe(box);
       }},
      {"decayout_pb196d",
       [](Sandbox& box) {
         box.write("pb196_confd_EMwidth", em_line(1, 0, 1.0, 0.0, "1.000000"));
         box.write("pb196d_action.act", "0.0  1.0  0.0\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Sandbox box;
    c.setup(box);
    RunResult r = box.run_with_args(c.program, {"--csv", "cells.csv"});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 1000);
    const Csv csv = parse_csv(box.read("cells.csv"));
    EXPECT_EQ(csv.at(0, "x"), "");
    EXPECT_EQ(csv.at(0, "y"), "");
    EXPECT_EQ(csv.at(0, "pout"), "1");
    EXPECT_EQ(csv.at(0, "pout_interp"), "");
  }
}

// ---------------------------------------------------------------------------------
// --goe-order and --goe-realisations: the finite-size limit of the GOE table per cell.

// Case A with nn = 1, nstep = 10^4: x_limit(0) = log10(2/(2 100)) = -2, so every cell with
// an x (x = -1.09921 at 0.4 .. 5 MeV, 7.9 at 0.2 MeV) lies beyond it: 25 cells; the NaN cell
// at 0 MeV has none. With nn = 50, nstep = 100, x_limit(0) = log10 5 = 0.69897: only the
// cell at 0.2 MeV lies beyond.
TEST(GoeSample, FlagsTheCellsBeyondTheFiniteSizeLimit) {
  struct Case {
    const char *nn, *nstep;
    double x_limit;
    const char* row2_flag;  // finite_size of the 0.4-MeV cell
    const char* count;
  } cases[] = {{"1", "10000", -2.0, "1",
                "25 cells beyond the finite-size limit x_limit (nn 1, "
                "nstep 10000)"},
               {"50", "100", std::log10(5.0), "0",
                "1 cells beyond the finite-size limit x_limit (nn 50, nstep 100)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nn);
    Sandbox box;
    program_cases()[0].setup(box);
    RunResult r = box.run_with_args("decayout_pb196a", {"--csv", "cells.csv", "--goe-order", c.nn,
                                                        "--goe-realisations", c.nstep});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 1000);
    const Csv csv = parse_csv(box.read("cells.csv"));
    EXPECT_EQ(csv.at(0, "x_limit"), "");  // x not a number: no cell
    EXPECT_EQ(csv.at(0, "finite_size"), "");
    EXPECT_NEAR(csv.number(1, "x_limit"), c.x_limit, 1e-15);
    EXPECT_EQ(csv.at(1, "finite_size"), "1");
    EXPECT_NEAR(csv.number(2, "x_limit"), c.x_limit, 1e-15);
    EXPECT_EQ(csv.at(2, "finite_size"), c.row2_flag);
    EXPECT_EQ(lines_of(r.err).back(),
              std::string("decayout_pb196a: summary: 1 of 26 cells clamped to the GOE mesh edge, "
                          "1 action cells in the visited range set by no line (S = 0 used), 1 "
                          "NaN cells; trust: ") +
                  c.count +
                  ", clamped x below 0 above 1, clamped y below 0 above 0, largest lookup "
                  "error 0.302");
  }
}

// The options are usage errors where they cannot apply: alone, without --csv, with a value
// that is not a whole number from 1, or for a program that reads no GOE table.
TEST(GoeSample, UsageErrors) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"decayout_pb196a", {"--csv", "c.csv", "--goe-order", "400"}, "go together"},
      {"decayout_pb196b", {"--goe-order", "400", "--goe-realisations", "1000"}, "needs --csv"},
      {"decayout_curve_tb151b",
       {"--csv", "c.csv", "--goe-order", "0", "--goe-realisations", "1000"},
       "--goe-order takes a whole number"},
      {"decayout_pb196a",
       {"--csv", "c.csv", "--goe-order", "400", "--goe-realisations", "1e3"},
       "--goe-realisations takes a whole number"},
      {"decayout_pb196d",
       {"--csv", "c.csv", "--goe-order", "400", "--goe-realisations", "1000"},
       "unknown argument '--goe-order'"},
      {"width_params_tb151a",
       {"--csv", "c.csv", "--goe-order", "400", "--goe-realisations", "1000"},
       "unknown argument '--goe-order'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Sandbox box;
    RunResult r = box.run_with_args(c.program, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(box.exists("c.csv"));
  }
}

// ---------------------------------------------------------------------------------
// Numbers of the cell file.

// A field reads back as the double written, in the fewest digits; every NaN as "nan".
TEST(CsvNumber, ShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.2, "0.2"},           {0.1 + 0.2, "0.30000000000000004"},
               {10.5, "10.5"},         {-1.0 / 3.0, "-0.3333333333333333"},
               {1e-8, "1e-08"},        {std::nan(""), "nan"},
               {-std::nan(""), "nan"}, {HUGE_VAL, "inf"},
               {-HUGE_VAL, "-inf"}};
  for (const Case& c : cases) EXPECT_EQ(decayout::csv_number(c.value), c.text) << c.text;
}

}  // namespace

namespace {

// An action cell no line sets reads S = 0 (no barrier): the run names it on standard
// error, before the summary, and the cell file says so (action_set 0, S 0) beside the
// cells a line set. Case A leaves out the line of 1.0 MeV at spin 0.
TEST(ActionCoverage, UnsetCellsNamedOnStderrAndInTheCellFile) {
  Sandbox box;
  program_cases()[0].setup(box);
  RunResult r = box.run_with_args("decayout_pb196a", {"--csv", "cells.csv"});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 1000);
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_GE(err.size(), 2u);
  EXPECT_EQ(err[err.size() - 2],
            "decayout_pb196a: action cell E = 1 MeV, spin 0: set by no line of the action "
            "table (S = 0 used)");
  const Csv csv = parse_csv(box.read("cells.csv"));
  EXPECT_EQ(csv.at(5, "E_MeV"), "1");
  EXPECT_EQ(csv.at(5, "action_set"), "0");
  EXPECT_EQ(csv.at(5, "S"), "0");
  EXPECT_EQ(csv.at(2, "action_set"), "1");
  EXPECT_NE(csv.at(2, "S"), "");
}

// An action table whose last line sets a lower spin than the EMwidth table goes to (its
// last lines deleted): the visited spins beyond it are named in one warning. Case A's
// EMwidth table with a second spin, 2, and the action table of spin 0 alone.
TEST(ActionCoverage, ShortActionTableNamesTheSpinsLeftOut) {
  Sandbox box;
  program_cases()[0].setup(box);
  std::string em = box.read("pb196_confa_EMwidth");
  for (int e = 0; e <= 5000; e += 200) em += em_line(2, e, 1.0, 1.0, "1.000000");
  box.write("pb196_confa_EMwidth", em);
  RunResult r = box.run_with_args("decayout_pb196a", {});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 1000);
  EXPECT_NE(r.err.find("../pb196a_action.act: warning: its last line sets spin index 0; "
                       "pb196_confa_EMwidth goes on to spin index 2: spin indices 2 to 2 "
                       "(step 2) are not evaluated\n"),
            std::string::npos)
      << r.err.substr(0, 2000);
}

}  // namespace

namespace {

// --check-table NAME reads the one table with the reader of the run, while the tables an
// earlier program makes are not there yet (what a study checks before it runs anything):
// a good action table passes, a spoilt line is reported as the run reports it, a name the
// program does not read is a usage error. --check alone reads every table, so it stops at
// the first one missing.
TEST(CheckTable, OneTableWithTheRunsReader) {
  Sandbox box;
  program_cases()[0].setup(box);
  const std::string action = box.read("../pb196a_action.act");
  for (const char* made_earlier : {"pb196_confa_EMwidth", "../p.out"})
    std::remove((box.work() + "/" + made_earlier).c_str());
  RunResult good = box.run_with_args("decayout_pb196a", {"--check-table", "../pb196a_action.act"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(lines_of(good.err).back(),
            "decayout_pb196a: check: every input reads as a run reads it; nothing written");

  box.write("../pb196a_action.act", action + "4.5\n");
  const int bad_line = (int)lines_of(action).size() + 1;
  RunResult bad = box.run_with_args("decayout_pb196a", {"--check-table", "../pb196a_action.act"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(lines_of(bad.err).back(), "../pb196a_action.act line " + std::to_string(bad_line) +
                                          ": expected 3 numbers, read 1");

  RunResult other = box.run_with_args("decayout_pb196a", {"--check-table", "pb196a.total"});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("--check-table 'pb196a.total' is none of the tables it reads"),
            std::string::npos)
      << other.err;

  RunResult whole = box.run_with_args("decayout_pb196a", {"--check"});
  EXPECT_EQ(whole.status, 1);
  EXPECT_NE(whole.err.find("pb196_confa_EMwidth: No such file or directory"), std::string::npos)
      << whole.err;
}

}  // namespace
