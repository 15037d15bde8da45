/*
 * Defines the global stores, selects the pair of a grid, resets them and fills them from the
 * tables. read_tables reads the EMwidth table, then the action table, then (goe_lookup only) the
 * GOE table, and sets action_spin_max, which bounds the spin loops of both evaluators.
 * read_pout_error uses the GOE mesh, row count and row lengths, so it must follow read_tables.
 * clear_tables must run before a read so that a second run starts from the state at program start.
 */
#include "decayout_tables.h"

#include <cstdio>
#include <cstring>

#include "action_table.h"
#include "cell_report.h"
#include "table_input.h"

namespace decayout {

double trans_100kev[kCoarseExc][kCoarseSpin][tables::kSlots];
double action_100kev[kCoarseExc][kCoarseSpin];
double trans_1kev[kFineExc][kFineSpin][tables::kSlots];
double action_1kev[kFineExc][kFineSpin];
bool action_set_100kev[kCoarseExc][kCoarseSpin];
bool action_set_1kev[kFineExc][kFineSpin];
double matrix[kGoeRows][kGoeCols];
int goe_rows;
int goe_row_length[kGoeRows];
double goe_row_x[kGoeRows];
tables::GoeMesh mesh;
double pout_error[kGoeRows][kGoeCols];
int action_spin_max;

// Any value other than Grid::kev1 gets the 100-keV stores, with 100 keV per index and 10 action
// indices per MeV.
GridShape grid_shape(Grid grid) {
  if (grid == Grid::kev1)
    return {kFineExc,
            kFineSpin,
            1,
            1000.0,
            &trans_1kev[0][0][0],
            &action_1kev[0][0],
            &action_set_1kev[0][0]};
  return {kCoarseExc,
          kCoarseSpin,
          100,
          10.0,
          &trans_100kev[0][0][0],
          &action_100kev[0][0],
          &action_set_100kev[0][0]};
}

CellRow table_cell_row(const GridShape& g, int spin, int exc) {
  constexpr double kWidthScale = 100000000.0;  // the 1e8 of the EMwidth width columns
  const double* cell = trans_at(g, exc, spin);
  CellRow row;
  row.spin = spin;
  // The division is in double: index 50 on the 100-keV grid gives 50 * 100 / 1000.0 = 5.0 MeV.
  row.e_mev = exc * g.kev_per_index / 1000.0;
  // The store holds the widths times 1e8, so this returns them in MeV.
  row.gamma_n = cell[kGammaN] / kWidthScale;
  row.gamma_s = cell[kGammaS] / kWidthScale;
  row.rho_nd = cell[kRhoNd];
  row.rho_sd = cell[kRhoSd];
  return row;
}

// The boolean action_set stores are cleared too, so a cell counts as set only when the current
// action table wrote it.
void clear_tables() {
  std::memset(trans_100kev, 0, sizeof trans_100kev);
  std::memset(action_100kev, 0, sizeof action_100kev);
  std::memset(trans_1kev, 0, sizeof trans_1kev);
  std::memset(action_1kev, 0, sizeof action_1kev);
  std::memset(action_set_100kev, 0, sizeof action_set_100kev);
  std::memset(action_set_1kev, 0, sizeof action_set_1kev);
  std::memset(matrix, 0, sizeof matrix);
  std::memset(pout_error, 0, sizeof pout_error);
  std::memset(goe_row_length, 0, sizeof goe_row_length);
  std::memset(goe_row_x, 0, sizeof goe_row_x);
  goe_rows = 0;
  mesh = tables::GoeMesh();
  action_spin_max = 0;
}

tables::EmwidthReader emwidth_reader_of(const Config& cfg) {
  const GridShape g = grid_shape(cfg.grid);
  // OutOfRange::fail makes a line outside the stores end the read with false.
  return {cfg.emwidth_table,       g.kev_per_index, g.n_exc, g.n_spin, cfg.echo, 1.0,
          tables::OutOfRange::fail};
}

tables::ActionReader action_reader_of(const Config& cfg) {
  const GridShape g = grid_shape(cfg.grid);
  return {cfg.action_table, g.indices_per_mev,       g.n_exc, g.n_spin, cfg.echo,
          cfg.echo,         tables::OutOfRange::fail};
}

tables::GoeReader goe_reader_of(const Config& cfg) {
  return {cfg.goe_table, kGoeRows, kGoeCols, tables::GoeValues::log10_mean_probability};
}

namespace {

bool read_goe(const Config& cfg) {
  FILE* in = tables::open_table(cfg.goe_table);
  if (!in) {
    std::fprintf(stderr,
                 "%s: the GOE table: the environment variable GOE_TABLE_PATH sets its path\n",
                 cfg.goe_table);
    return false;
  }
  const tables::GoeReader reader = goe_reader_of(cfg);
  tables::GoeRead read;
  // The reader writes row lengths and row x straight into the global stores.
  read.row_length = goe_row_length;
  read.row_x = goe_row_x;
  bool ok = tables::read_goe_table(reader, in, &matrix[0][0], &mesh, &read);
  // The file is closed before the result is checked, so every return path closes it.
  std::fclose(in);
  if (!ok) return false;
  goe_rows = read.rows;
  // locate needs at least one row, so a table without a complete row ends the run here.
  if (goe_rows == 0) {
    std::fprintf(stderr, "No complete row of values in %s, exiting\n", cfg.goe_table);
    return false;
  }
  if (cfg.echo) {
    // Rows 0..100 and columns 0..70 whatever the size of the table read.
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 70; ++j) std::printf("i %d  j %d matrix %f\n", i, j, matrix[i][j]);
  }
  return true;
}

}  // namespace

bool read_tables(const Config& cfg, std::optional<ActionTableShort>* short_action,
                 std::string* warning) {
  GridShape g = grid_shape(cfg.grid);

  FILE* in = tables::open_table(cfg.emwidth_table);
  if (!in) return false;
  const tables::EmwidthReader em = emwidth_reader_of(cfg);
  tables::EmwidthRead em_read;
  bool ok = tables::read_emwidth_table(em, in, g.trans, &em_read);
  std::fclose(in);
  if (!ok) return false;

  in = tables::open_table(cfg.action_table);
  if (!in) return false;
  const tables::ActionReader act = action_reader_of(cfg);
  tables::ActionRead act_read;
  act_read.stored = g.action_set;
  ok = tables::read_action_table(act, in, g.action, &act_read);
  std::fclose(in);
  if (!ok) return false;

  // Both readers set one spin index per line: an empty action table leaves the one of
  // the EMwidth table's last line.
  if (act_read.lines > 0) {
    // The spin of the action table's last line, which is not necessarily the largest spin it
    // holds.
    action_spin_max = act_read.last_spin;
    // The spins are visited up to the action table's last line: an EMwidth table that
    // goes on further (the action table's last lines deleted, say) loses the visited
    // spins beyond it (first_spin, first_spin + 2, ...).
    const int first_lost = action_spin_max + 1 + (action_spin_max + 1 - cfg.first_spin) % 2;
    // This is the largest spin not above the EMwidth maximum with first_spin's parity: max_spin 50
    // gives 50 for first_spin 0 and 49 for first_spin 1. The check below warns only when at least
    // one such spin exists.
    const int last_lost = em_read.max_spin - (em_read.max_spin - cfg.first_spin) % 2;
    if (em_read.lines > 0 && em_read.max_spin > action_spin_max && first_lost <= last_lost) {
      const std::string line = printf_text(
          "%s: warning: its last line sets spin index %d; %s goes on to spin index %d: spin "
          "indices %d to %d (step 2) are not evaluated",
          cfg.action_table, action_spin_max, cfg.emwidth_table, em_read.max_spin, first_lost,
          last_lost);
      std::fprintf(stderr, "%s\n", line.c_str());
      if (short_action)
        *short_action = ActionTableShort{action_spin_max, em_read.max_spin, first_lost, last_lost};
      if (warning) *warning = line;
    }
  } else if (em_read.lines > 0) {
    // With an empty action table every action cell stays 0 and unset.
    action_spin_max = em_read.last_spin;
  } else {
    std::fprintf(stderr, "Neither %s nor %s holds a line: no spin to evaluate, exiting\n",
                 cfg.emwidth_table, cfg.action_table);
    return false;
  }

  // The closed formula never reads a GOE table, so goe_rows and mesh stay zero for it.
  if (cfg.evaluation == Evaluation::goe_lookup) return read_goe(cfg);
  return true;
}

bool read_pout_error(const Config& cfg, const char* path) {
  const PoutErrorTable table{cfg.goe_table, {path, kGoeRows, kGoeCols}};
  // A mesh that differs from the GOE table's makes this return false.
  return read_pout_error_table(table, mesh, goe_rows, goe_row_length, &pout_error[0][0]);
}

}  // namespace decayout
