// Global stores of the decay-out evaluators and read_tables, which fills them from the
// EMwidth, action and GOE tables. The stores are static arrays, zero at program start;
// both excitation grids have their own trans and action_a, and a program uses the pair
// of its Grid. Untouched pages of the unused pair cost no memory.
#pragma once
#include <optional>
#include <string>

#include "cell_report.h"
#include "decayout_config.h"
#include "emwidth_table.h"
#include "goe_table.h"
#include "program_readers.h"

namespace decayout {

constexpr int kCoarseExc = 200, kCoarseSpin = 200;  // 100-keV grid
constexpr int kFineExc = 5500, kFineSpin = 65;      // 1-keV grid
constexpr int kGoeRows = 200, kGoeCols = 200;

// Slots of a trans cell (EMwidth columns 3, 4, 6, 7, 8, 5).
enum Slot {
  kE2Nd = 0,    // E2 width of the ND states x 1e8 (MeV)
  kE1Nd = 1,    // E1 width of the ND states x 1e8 (MeV)
  kGammaS = 2,  // E2 width of the SD band, the SD decay width Gamma_S x 1e8 (MeV)
  kRhoNd = 3,   // ND level density (1/MeV)
  kRhoSd = 4,   // SD level density (1/MeV)
  kGammaN = 5,  // total ND decay width Gamma_N x 1e8 (MeV)
};

extern double trans_100kev[kCoarseExc][kCoarseSpin][tables::kSlots];
extern double action_100kev[kCoarseExc][kCoarseSpin];
extern double trans_1kev[kFineExc][kFineSpin][tables::kSlots];
extern double action_1kev[kFineExc][kFineSpin];
// Cells of the action stores that a line of the action table set (the rest read S = 0).
extern bool action_set_100kev[kCoarseExc][kCoarseSpin];
extern bool action_set_1kev[kFineExc][kFineSpin];

// log10 of the mean decay-out probability; row = ff mesh point, column = sf mesh point.
extern double matrix[kGoeRows][kGoeCols];
extern int goe_rows;                  // complete rows read
extern int goe_row_length[kGoeRows];  // values stored in each complete row
extern double goe_row_x[kGoeRows];    // x of each complete row (its header line)
extern tables::GoeMesh mesh;          // ff_low, ff_high, ff_step, sf_low, sf_high, sf_step
// Standard error of the mean decay-out probability per cell of matrix (--pout-error).
extern double pout_error[kGoeRows][kGoeCols];

// Spin index of the action table's last line (of the EMwidth table's last line when the
// action table holds none); the spin loops run up to it.
extern int action_spin_max;

struct GridShape {
  int n_exc, n_spin;
  int kev_per_index;       // EMwidth column 2 is divided by this (integer division)
  double indices_per_mev;  // action excitation index = floor(E * indices_per_mev)
  double* trans;           // [n_exc][n_spin][kSlots]
  double* action;          // [n_exc][n_spin]
  bool* action_set;        // [n_exc][n_spin]: the action cell was set by a line
};
GridShape grid_shape(Grid grid);

inline const double* trans_at(const GridShape& g, int exc, int spin) {
  return tables::trans_cell(g.trans, g.n_spin, exc, spin);
}
inline double action_at(const GridShape& g, int exc, int spin) {
  return g.action[static_cast<long>(exc) * g.n_spin + spin];
}
inline bool action_is_set(const GridShape& g, int exc, int spin) {
  return g.action_set[static_cast<long>(exc) * g.n_spin + spin];
}

// The cell file's line of trans cell (exc, spin) as far as the EMwidth table gives it:
// the spin (196Pb's spins are integers: the spin index itself), the excitation energy in
// MeV, Gamma_N and Gamma_S in MeV (the store keeps them x 1e8) and both level densities.
CellRow table_cell_row(const GridShape& g, int spin, int exc);

// Sets every store and counter back to zero (its state at program start).
void clear_tables();

// Reads the EMwidth table, the action table and (goe_lookup) the GOE table of `cfg`
// into the stores, with the echo lines and the matrix dump when cfg.echo is set.
// Returns false after the message of a missing file, a wrong-format line, a line outside
// the stores, two tables without a line, or a GOE table without a complete row; the
// program then ends with exit status 1.
// `short_action`, when not nullptr, receives what the warning of an action table that ends
// below the EMwidth table's spins says (nullopt when there is none), and `warning` its line.
bool read_tables(const Config& cfg, std::optional<ActionTableShort>* short_action = nullptr,
                 std::string* warning = nullptr);

// The readers of `cfg`'s tables: its EMwidth and action tables on the stores of its grid,
// and (goe_lookup) its GOE table on the GOE store.
tables::EmwidthReader emwidth_reader_of(const Config& cfg);
tables::ActionReader action_reader_of(const Config& cfg);
tables::GoeReader goe_reader_of(const Config& cfg);

// Reads the standard-error table `path` of the GOE table (already read) into pout_error;
// false after the message of a table that cannot be read or whose mesh is not the GOE
// table's.
bool read_pout_error(const Config& cfg, const char* path);

}  // namespace decayout
