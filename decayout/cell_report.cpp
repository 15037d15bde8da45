/*
 * Builds what a run reports besides its own tables: the summary line with its optional trust part,
 * the cell file's header, lines and help text, and the lines naming unset action cells.
 * read_goe_sample parses the sample options into a RunRequest, and a CellReport built from that
 * request then works in order: load_orders fills the sample's per-point orders, report_trust
 * copies the sample into the summary, create opens the cell file and writes its header, and add
 * counts each cell and writes its line. The header, every line and the help text all walk the one
 * cell_columns table, so their columns come in the same order. read_pout_error_table accepts a
 * standard-error table only when its mesh matches the GOE table's.
 */
#include "cell_report.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "table_input.h"

namespace decayout {

namespace {

// "; trust: ..." of the summary line (summary_line in cell_report.h).
std::string trust_part(const Summary& s) {
  // The single deck order by default; it is replaced by a range once per-point orders were read.
  std::string orders = std::to_string(s.sample.nn);
  if (!s.sample.point_orders.empty()) {
    // The orders as the file writes them: a point that takes the large-spreading-width
    // limit counts with its marker, as this line has always shown it.
    std::vector<int> written;
    for (const tables::PointOrder& order : s.sample.point_orders)
      written.push_back(order.takes_limit ? tables::kLargeSpreadingWidthOrder : order.nn);
    // point_orders is not empty here, so both iterators can be dereferenced; e.g. orders 40, 60
    // and one limit point give "per outer point" from the smallest to the largest of 40, 60 and
    // the marker.
    const auto [low, high] = std::minmax_element(written.begin(), written.end());
    orders = "per outer point " + std::to_string(*low) + " to " + std::to_string(*high);
  }
  const std::string text = "; trust: " + std::to_string(s.beyond_limit) +
                           " cells beyond the finite-size limit x_limit (nn " + orders +
                           ", nstep " + std::to_string(s.sample.nstep) + ")";
  char error[32];
  // %.3g of any double fits the 32 bytes; add never lets a NaN become max_lookup_error.
  std::snprintf(error, sizeof error, "%.3g", s.max_lookup_error);
  return text + ", clamped x below " + std::to_string(s.below_x) + " above " +
         std::to_string(s.above_x) + ", clamped y below " + std::to_string(s.below_y) + " above " +
         std::to_string(s.above_y) + ", largest lookup error " + error;
}

// A whole number from 1 to INT_MAX, all of `text`.
bool positive_int(const char* text, int* value) {
  // The first-character test rejects what strtoll would otherwise accept: leading blanks, a sign
  // and an empty string, so " 5", "+5" and "-1" all fail.
  if (!text || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // errno catches overflow of long long, *end rejects trailing text such as "12abc", and the range
  // rejects 0 and e.g. "2147483648".
  if (errno != 0 || *end != '\0' || v < 1 || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

std::string summary_line(const char* program, const Summary& s) {
  // The trust part goes in before the line end, and only when trust_reported is set.
  return std::string(program) + ": summary: " + std::to_string(s.clamped) + " of " +
         std::to_string(s.cells) + " cells clamped to the GOE mesh edge, " +
         std::to_string(s.unset_actions) +
         " action cells in the visited range set by no line (S = 0 used), " +
         std::to_string(s.nan_cells) + " NaN cells" + (s.trust_reported ? trust_part(s) : "") +
         "\n";
}

bool read_goe_sample(const char* order, const char* realisations, RunRequest* request,
                     std::string* problem) {
  return read_goe_sample(order, nullptr, realisations, request, problem);
}

bool read_goe_sample(const char* order, const char* orders, const char* realisations,
                     RunRequest* request, std::string* problem) {
  // No sample option at all is no error: request->sample stays empty.
  if (!order && !orders && !realisations) return true;
  if (order && orders) {
    *problem = "options --goe-order and --goe-orders exclude each other";
    return false;
  }
  // At most one of order and orders is set here; with only --goe-realisations the message names
  // --goe-order.
  if ((!order && !orders) || !realisations) {
    *problem = std::string("options ") + (orders ? "--goe-orders" : "--goe-order") +
               " and --goe-realisations go together";
    return false;
  }
  GoeSample sample;
  // With an orders file sample.nn stays 0: the orders then come from point_orders alone.
  if (order && !positive_int(order, &sample.nn)) {
    *problem = std::string("option --goe-order takes a whole number from 1 to ") +
               std::to_string(INT_MAX) + ", not \"" + order + "\"";
    return false;
  }
  if (!positive_int(realisations, &sample.nstep)) {
    *problem = std::string("option --goe-realisations takes a whole number from 1 to ") +
               std::to_string(INT_MAX) + ", not \"" + realisations + "\"";
    return false;
  }
  // Number checks come first, so a malformed value is reported before a missing --csv.
  if (!request->csv) {
    *problem = std::string("option ") + (orders ? "--goe-orders" : "--goe-order") +
               " needs --csv (its flags go to the CSV)";
    return false;
  }
  // Only the name is kept here; load_orders reads the file later against the GOE table.
  if (orders) sample.orders_file = orders;
  request->sample = sample;
  return true;
}

bool CellReport::load_orders(const char* goe_name, int goe_rows, const double* row_x) {
  // No sample, or a sample without an orders file, leaves nothing to read.
  if (!request_.sample || request_.sample->orders_file.empty()) return true;
  // Fills request_'s own copy of the sample, so report_trust must come after this call for the
  // summary to carry the orders.
  GoeSample& sample = *request_.sample;
  const char* name = sample.orders_file.c_str();
  FILE* in = tables::open_table(name);
  if (!in) return false;
  const int status =
      tables::read_orders_table({name, goe_name, row_x, goe_rows}, in, &sample.point_orders);
  std::fclose(in);
  // The file is closed whether or not the read succeeded; 0 from the reader means success.
  return status == 0;
}

std::string printf_text(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The copy is needed because the measuring call below consumes args.
  va_copy(again, args);
  // With a null buffer vsnprintf only measures; a negative result leaves the text empty.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? length : 0, '\0');
  // size() + 1 leaves room for the terminator vsnprintf always writes.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

void CellReport::warn(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  // Kept in the order written, for the summary file.
  summary_.warnings.push_back(line);
}

std::string unset_action_lines(const char* program, const Summary& s) {
  std::string text;
  // E.g. 13 unset cells give 10 named lines and then "and 3 more".
  const int listed = std::min((int)s.unset_cells.size(), kListedUnsetActions);
  for (int k = 0; k < listed; ++k)
    text += std::string(program) + ": action cell E = " + csv_number(s.unset_cells[k].first) +
            " MeV, spin " + csv_number(s.unset_cells[k].second) +
            ": set by no line of the action table (S = 0 used)\n";
  // unset_actions and unset_cells grow together in add, so the count matches the list.
  const int more = s.unset_actions - listed;
  if (more > 0)
    text += std::string(program) + ": and " + std::to_string(more) +
            " more action cells set by no line\n";
  return text;
}

std::string csv_number(double value) {
  // Any NaN, whatever its sign bit, is written as "nan".
  if (std::isnan(value)) return "nan";  // printf may write "-nan"
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  // E.g. 0.1 prints "0.1" at 15 digits and reads back equal, so the loop stops; a value needing
  // more digits ends with its 17-digit form in text.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;  // 17 digits always read back
  }
  return text;
}

namespace {

// An absent value is an empty field; a bool is written 1 or 0.
std::string field(const std::optional<double>& v) { return v ? csv_number(*v) : ""; }
std::string field(const std::optional<int>& v) { return v ? std::to_string(*v) : ""; }
std::string field(const std::optional<bool>& v) { return v ? (*v ? "1" : "0") : ""; }

}  // namespace

const std::vector<CellColumn>& cell_columns() {
  // Built once on the first call; every caller gets the same static vector.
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
      {"pout", "",
       "decay-out probability; from a GOE table the value at the\n"
       "lower corner of the mesh cell (floor of x and y), as the model reads it",
       [](const CellRow& r) { return field(r.pout); }},
      {"pout_stderr", "", "standard error of pout from the GOE realisations (--pout-error)",
       [](const CellRow& r) { return field(r.pout_stderr); }},
      {"x_limit", "",
       "finite-size limit log10(2 nn/((1 + 10^y) sqrt(nstep))) of\n"
       "the GOE table at y (--goe-order, --goe-realisations)",
       [](const CellRow& r) { return field(r.x_limit); }},
      {"finite_size", "", "1 when x > x_limit: the GOE table is biased low there by finite nn",
       [](const CellRow& r) { return field(r.finite_size); }},
      {"clamped_x", "", "-1 when x lay below the mesh, +1 above, 0 inside (floor rule)",
       [](const CellRow& r) { return field(r.clamped_x); }},
      {"clamped_y", "", "likewise for y, within the row read",
       [](const CellRow& r) { return field(r.clamped_y); }},
      {"pout_interp", "",
       "10^(bilinear interpolation of log10 <P> over the four mesh\n"
       "points around (x, y)); beyond an edge of the mesh, along it",
       [](const CellRow& r) { return field(r.pout_interp); }},
      {"lookup_error", "", "|pout_interp - pout|: what the floor lookup of pout may be off by",
       [](const CellRow& r) { return field(r.lookup_error); }},
      {"action_set", "", "1 when a line of the action table set the cell's action, 0 when none did",
       [](const CellRow& r) { return field(r.action_set); }},
      {"S", "", "the tunnelling action the cell used (0 where no line set it)",
       [](const CellRow& r) { return field(r.action_s); }},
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
    // Pads to 22 characters; a longer name gets one space. E.g. "rho_ND_per_MeV [1/MeV]" is 22
    // long, so it becomes 23.
    name.resize(name.size() < 22 ? 22 : name.size() + 1, ' ');
    // A meaning of several lines: each further line under the first.
    std::string meaning = column.meaning;
    const std::string under = "\n" + std::string(indent) + std::string(22, ' ');
    // Each newline becomes a newline plus indent plus 22 spaces, so further lines align under the
    // first; at skips the inserted text so the same newline is not found again.
    for (size_t at = 0; (at = meaning.find('\n', at)) != std::string::npos; at += under.size())
      meaning.replace(at, 1, under);
    text += indent + name + meaning + "\n";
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
  // Without --csv there is no file and nothing to fail.
  if (!request_.csv) return true;
  if (!file_.create(request_.csv)) return false;
  // Once the file is open, add writes each cell's line to it.
  return file_.write(cell_file_header() + "\n");
}

void CellReport::add(CellRow row, std::optional<double> action, bool action_unset) {
  ++summary_.cells;
  // Without an action both S and action_set stay empty; with one, action_set is 0 exactly when no
  // line set it.
  if (action) {
    row.action_s = *action;
    row.action_set = !action_unset;
  }
  if (action_unset)
    summary_.unset_cells.emplace_back(row.e_mev.value_or(std::nan("")),
                                      row.spin.value_or(std::nan("")));
  if (row.clamped.value_or(false)) ++summary_.clamped;
  if (action_unset) ++summary_.unset_actions;
  // pout decides when present; otherwise an absent x or y counts as 0, not NaN.
  const bool nan = row.pout ? std::isnan(*row.pout)
                            : std::isnan(row.x.value_or(0.0)) || std::isnan(row.y.value_or(0.0));
  if (nan) ++summary_.nan_cells;
  if (row.limit_row) ++summary_.limit_cells;
  if (row.finite_size.value_or(false)) ++summary_.beyond_limit;
  // Each bool adds 0 or 1; an absent clamped_x counts neither below nor above.
  summary_.below_x += row.clamped_x.value_or(0) < 0;
  summary_.above_x += row.clamped_x.value_or(0) > 0;
  summary_.below_y += row.clamped_y.value_or(0) < 0;
  summary_.above_y += row.clamped_y.value_or(0) > 0;
  if (row.lookup_error && *row.lookup_error > summary_.max_lookup_error)
    summary_.max_lookup_error = *row.lookup_error;  // false for NaN: left out
  // Errors are sticky on the stream: commit_all checks them and names the file.
  if (file_.is_open()) std::fputs(csv_line(row).c_str(), file_.stream());
}

namespace {

bool same_mesh(const tables::GoeMesh& a, const tables::GoeMesh& b) {
  // Exact comparison: the error table must carry the very values the GOE table holds.
  return a.ff_low == b.ff_low && a.ff_high == b.ff_high && a.ff_step == b.ff_step &&
         a.sf_low == b.sf_low && a.sf_high == b.sf_high && a.sf_step == b.sf_step;
}

// "ff <low> <high> <step>, sf <low> <high> <step>, <rows> rows", every digit that tells
// two meshes apart.
std::string mesh_text(const tables::GoeMesh& m, int rows) {
  // csv_number keeps enough digits to tell apart two doubles that differ at all.
  return "ff " + csv_number(m.ff_low) + " " + csv_number(m.ff_high) + " " + csv_number(m.ff_step) +
         ", sf " + csv_number(m.sf_low) + " " + csv_number(m.sf_high) + " " +
         csv_number(m.sf_step) + ", " + std::to_string(rows) + " rows";
}

}  // namespace

bool read_pout_error_table(const PoutErrorTable& table, const tables::GoeMesh& mesh, int rows,
                           const int* row_length, double* store) {
  FILE* in = tables::open_table(table.shape.name);
  if (!in) return false;
  // The error table's own row lengths, compared with the GOE table's below.
  std::vector<int> error_length(table.shape.n_rows, 0);
  tables::GoeMesh error_mesh;
  tables::GoeRead read;
  read.row_length = error_length.data();
  const bool ok = tables::read_goe_table(table.shape, in, store, &error_mesh, &read);
  std::fclose(in);
  if (!ok) return false;
  // rows is compared first, so the loop reads only rows both tables have.
  bool same = same_mesh(error_mesh, mesh) && read.rows == rows;
  for (int r = 0; same && r < rows; ++r) same = error_length[r] == row_length[r];
  if (same) return true;
  // Names both files and prints both meshes in full, so the mismatched value can be seen.
  std::fprintf(stderr,
               "The standard-error table %s does not belong to the GOE table %s: its mesh "
               "(%s) is not the GOE table's (%s), exiting\n",
               table.shape.name, table.goe_name, mesh_text(error_mesh, read.rows).c_str(),
               mesh_text(mesh, rows).c_str());
  return false;
}

}  // namespace decayout
