#include "cell_report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "table_input.h"

namespace decayout {

std::string summary_line(const char* program, const Summary& s) {
  return std::string(program) + ": summary: " + std::to_string(s.clamped) + " of " +
         std::to_string(s.cells) + " cells clamped to the GOE mesh edge, " +
         std::to_string(s.unset_actions) +
         " action cells in the visited range set by no line (S = 0 used), " +
         std::to_string(s.nan_cells) + " NaN cells\n";
}

std::string csv_number(double value) {
  if (std::isnan(value)) return "nan";  // printf may write "-nan"
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;  // 17 digits always read back
  }
  return text;
}

namespace {

std::string field(const std::optional<double>& v) { return v ? csv_number(*v) : ""; }
std::string field(const std::optional<int>& v) { return v ? std::to_string(*v) : ""; }
std::string field(const std::optional<bool>& v) { return v ? (*v ? "1" : "0") : ""; }

}  // namespace

const std::vector<CellColumn>& cell_columns() {
  static const std::vector<CellColumn> columns = {
      {"spin", "hbar", "true spin of the SD state (10.5 for 151Tb's first row)",
       [](const CellRow& r) { return field(r.spin); }},
      {"E_MeV", "MeV", "excitation energy above the SD yrast line",
       [](const CellRow& r) { return field(r.e_mev); }},
      {"Gamma_N_MeV", "MeV", "total ND decay width Gamma_N (E2 + E1)",
       [](const CellRow& r) { return field(r.gamma_n); }},
      {"Gamma_S_MeV", "MeV", "E2 width of the SD band Gamma_S",
       [](const CellRow& r) { return field(r.gamma_s); }},
      {"Gamma_T_MeV", "MeV", "tunnelling width Gamma_T through the barrier",
       [](const CellRow& r) { return field(r.gamma_t); }},
      {"rho_ND_per_MeV", "1/MeV", "ND level density",
       [](const CellRow& r) { return field(r.rho_nd); }},
      {"rho_SD_per_MeV", "1/MeV", "SD level density",
       [](const CellRow& r) { return field(r.rho_sd); }},
      {"x", "", "log10(Gamma_T rho_ND): the GOE mesh's outer coordinate",
       [](const CellRow& r) { return field(r.x); }},
      {"y", "", "log10(Gamma_S/Gamma_N): the GOE mesh's inner coordinate",
       [](const CellRow& r) { return field(r.y); }},
      {"cell_row", "", "GOE mesh row read (outer point, from 0)",
       [](const CellRow& r) { return field(r.cell_row); }},
      {"cell_col", "", "GOE mesh column read (inner point, from 0)",
       [](const CellRow& r) { return field(r.cell_col); }},
      {"clamped", "", "1 when (x, y) lay outside the mesh and its edge cell was read",
       [](const CellRow& r) { return field(r.clamped); }},
      {"pout", "", "decay-out probability", [](const CellRow& r) { return field(r.pout); }},
      {"pout_stderr", "", "standard error of pout from the GOE realisations (--pout-error)",
       [](const CellRow& r) { return field(r.pout_stderr); }},
  };
  return columns;
}

std::string cell_file_header() {
  std::string header;
  for (const CellColumn& column : cell_columns())
    header += (&column == &cell_columns().front() ? "" : ",") + std::string(column.name);
  return header;
}

std::string cell_columns_help(const char* indent) {
  std::string text;
  for (const CellColumn& column : cell_columns()) {
    std::string name = column.name;
    if (*column.unit) name += std::string(" [") + column.unit + "]";
    name.resize(name.size() < 22 ? 22 : name.size() + 1, ' ');
    text += indent + name + column.meaning + "\n";
  }
  return text;
}

std::string csv_line(const CellRow& r) {
  // Separators by position: a row may begin with empty fields (the curve has no spin).
  std::string line;
  for (const CellColumn& column : cell_columns())
    line += (&column == &cell_columns().front() ? "" : ",") + column.value(r);
  return line + "\n";
}

bool CellReport::create() {
  if (!request_.csv) return true;
  if (!file_.create(request_.csv)) return false;
  return file_.write(cell_file_header() + "\n");
}

void CellReport::add(const CellRow& row, bool action_unset) {
  ++summary_.cells;
  if (row.clamped.value_or(false)) ++summary_.clamped;
  if (action_unset) ++summary_.unset_actions;
  const bool nan = row.pout ? std::isnan(*row.pout)
                            : std::isnan(row.x.value_or(0.0)) || std::isnan(row.y.value_or(0.0));
  if (nan) ++summary_.nan_cells;
  // Errors are sticky on the stream: commit_all checks them and names the file.
  if (file_.is_open()) std::fputs(csv_line(row).c_str(), file_.stream());
}

namespace {

bool same_mesh(const tables::GoeMesh& a, const tables::GoeMesh& b) {
  return a.ff_low == b.ff_low && a.ff_high == b.ff_high && a.ff_step == b.ff_step &&
         a.sf_low == b.sf_low && a.sf_high == b.sf_high && a.sf_step == b.sf_step;
}

// "ff <low> <high> <step>, sf <low> <high> <step>, <rows> rows", every digit that tells
// two meshes apart.
std::string mesh_text(const tables::GoeMesh& m, int rows) {
  return "ff " + csv_number(m.ff_low) + " " + csv_number(m.ff_high) + " " + csv_number(m.ff_step) +
         ", sf " + csv_number(m.sf_low) + " " + csv_number(m.sf_high) + " " +
         csv_number(m.sf_step) + ", " + std::to_string(rows) + " rows";
}

}  // namespace

bool read_pout_error_table(const PoutErrorTable& table, const tables::GoeMesh& mesh, int rows,
                           const int* row_length, double* store) {
  FILE* in = tables::open_table(table.shape.name);
  if (!in) return false;
  std::vector<int> error_length(table.shape.n_rows, 0);
  tables::GoeMesh error_mesh;
  tables::GoeRead read;
  read.row_length = error_length.data();
  const bool ok = tables::read_goe_table(table.shape, in, store, &error_mesh, &read);
  std::fclose(in);
  if (!ok) return false;
  bool same = same_mesh(error_mesh, mesh) && read.rows == rows;
  for (int r = 0; same && r < rows; ++r) same = error_length[r] == row_length[r];
  if (same) return true;
  std::fprintf(stderr,
               "The standard-error table %s does not belong to the GOE table %s: its mesh "
               "(%s) is not the GOE table's (%s), exiting\n",
               table.shape.name, table.goe_name, mesh_text(error_mesh, read.rows).c_str(),
               mesh_text(mesh, rows).c_str());
  return false;
}

}  // namespace decayout
