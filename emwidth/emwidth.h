// EM-width calculator: turns a table of deformation-energy minima per spin into the
// EMwidth table, one line per (SD spin, SD excitation energy in keV) with the
// level-density weighted mean E2 and E1 widths of the ND states, the SD band's E2 width
// and the ND and SD level densities.
//
// Units: energies in MeV (the excitation grid and column 2 of the EMwidth table in
// integer keV), nuclear radius in fm, quadrupole moments in e fm^2, widths in MeV,
// level densities in 1/MeV. All arithmetic in double precision.
#pragma once
#include <cstdio>
#include <optional>
#include <vector>

#include "command_line.h"

namespace emwidth {

// Which rows of the minima table, besides the SD rows, count as ND minima.
enum class NdSelection {
  all_but_sd,  // every row whose number is not 31
  only_SD,     // only rows whose number, as a double, equals `SD`
};

// How the level-density weighted means of one cell are formed.
enum class Averaging {
  final_sum,  // divide the weighted sums once, after all minima of the cell
  running,    // divide the sums by the running total after every minimum
};

// pi as every EM-width program holds it: 3.1415927, eight digits (kept: the tables'
// last digits depend on it).
constexpr double kPi = 3.1415927;

// The configuration of one EM-width program: everything in which it differs from its
// siblings. The records of the suite's programs are in programs.h.
struct EmWidthConfig {
  common::ProgramHelp help;          // the program's name (help.name) and what --help prints
  const char* input_name;            // minima table read at start (also named in its messages)
  const char* output_name;           // EMwidth table written
  const char* check_name;            // check file of intermediate values; "" = none written
  int A;                             // mass number
  int Z;                             // proton number
  double den;                        // ND level-density parameter a = A / den (1/MeV)
  double den_SD;                     // SD level-density parameter a_SD = A / den_SD (1/MeV)
  double off;                        // SD gamma-ray energy line: intercept, keV
  double slope;                      // SD gamma-ray energy line: slope, keV per unit of spin
  NdSelection nd_selection;          // which rows count as ND minima
  double SD;                         // the one minimum number taken when only_SD
  std::optional<int> marker_number;  // rows with this number print "ok \n" in the ND search
  Averaging averaging;               // final or running weighted means
  bool line_per_minimum;             // one EMwidth line per minimum taken up, not per cell
  bool scaled_prints;                // per-minimum stdout line shows widths times 1e8
};

// Number of the SD minimum in the minima table.
constexpr int kSdNumber = 31;

// One line of the minima table (field order of the store, not of the file).
struct MinimumRow {
  int number;     // minimum identification; 31 = SD
  double energy;  // MeV
  double eps;     // quadrupole deformation epsilon
  double aux;     // stored, unused
  double gamma;   // triaxiality, degrees
  double spin;    // hbar
};

// One ND minimum identified at the current SD spin.
struct NdMinimum {
  double energy;  // E_SD - E_ND at this spin, MeV (>= 0)
  double Q;       // quadrupole moment, e fm^2
  double E2;      // E2 width of its rotational transition, MeV
  double E1;      // E1 width at the ND excitation energy, MeV
  double level;   // ND level density at that excitation, 1/MeV
};

// Global stores. The table and the ND store start with room for 500 rows and 10 minima
// and grow beyond that, so a larger table or more minima at one spin are held in full.
extern std::vector<MinimumRow> table_a;
extern int lines_a;
extern std::vector<NdMinimum> minimum;

// Line printed on stdout once and in the check file before each spin's exc 0 line.
extern const char* const kHeader;

// Sets every field of every entry of `minimum` to 0.
void zero_all();

// Reads a minima table from `in` into table_a and lines_a. Each line (or 1022-character
// piece of a longer line) must hold six numbers, "%d %lf %lf %lf %lf %lf ", each a whole
// token, the spin and the energy finite; anything after the sixth, separated by white
// space, is ignored. On the first line that does not, prints "Wrong format table
// <name>  \n" and the line's detail on stderr and returns false (table_a holds the rows
// before it).
bool read_tables(FILE* in, const char* name);
// Opens `name` (announcing it on stderr), reads it as above and closes it. False when it
// cannot be opened or has a wrong line.
bool read_tables(const char* name);

// The formulae of the calculator with the constants of one record: A, Z, pi, the SD
// gamma-ray energy line and the level-density parameters a = A/den, a_SD = A/den_SD.
class Physics {
 public:
  explicit Physics(const EmWidthConfig& cfg);

  double a_nd() const { return a_nd_; }  // ND level-density parameter a, 1/MeV
  double a_sd() const { return a_sd_; }  // SD level-density parameter a_SD, 1/MeV

  // Quadrupole moment (e fm^2) of a minimum of deformation eps and triaxiality gamma
  // (degrees): Q = (Z * 4/(5 sqrt 2)) * R^2 * 1.057 eps * cos((gamma + 30) pi/180),
  // R = 1.26 A^0.333 fm. Writes five diagnostic lines to `check` unless it is nullptr.
  double quadrupole(double eps, double gamma, int number, FILE* check) const;
  // Fermi-gas level density (1/MeV) at excitation U (MeV) with parameter `param` (1/MeV):
  // sqrt(pi)/48 * exp(2 sqrt(param U)) / (param^(1/4) U^(5/4)); exactly 1 at U = 0.
  // Prints one line on stdout.
  double level_density(double U, double param) const;
  // E2 width (MeV) of a transition of energy egamma (MeV): 3e-14 Q^2 egamma^5; 0 if
  // egamma < 0.
  static double E_2(double egamma, double Q);
  // Statistical E1 width (MeV) at excitation U (MeV): 3.45e-12 N Z A^0.333 T^5 with
  // T = sqrt(U/a), a the ND parameter.
  double E_1(double U) const;
  // SD band gamma-ray energy (MeV) at spin I: (slope I + off) keV.
  double energy_spin(double I) const;

 private:
  EmWidthConfig cfg_;
  double a_nd_;  // A / den
  double a_sd_;  // A / den_SD
};

// The walk over the SD spins of table_a and the excitation grid of each, for one record.
// Writes the EMwidth lines to `table` and, unless `check` is nullptr, every intermediate
// quantity to `check`; progress lines go to standard output. The streams stay the
// caller's.
class Scan {
 public:
  Scan(const EmWidthConfig& cfg, FILE* table, FILE* check);

  // Walks the SD rows from the end of table_a upwards and writes the EMwidth lines of
  // each SD spin.
  void calculate();
  // EMwidth lines written so far.
  int lines_written() const { return lines_written_; }

 private:
  bool selected(const MinimumRow& row) const;
  int identify_minima(double current_spin, double current_energy);
  void report_egamma(int k, double value);
  std::vector<double> gamma_energies(double current_spin, double current_energy, int nd_count);
  void write_line(double spin, int exc, double E, double G_E2, double ave_E2, double ave_E1,
                  double tot_lev, int nd_count);
  void scan_cell(double spin, int exc, double G_E2, const std::vector<double>& egamma,
                 int nd_count);

  EmWidthConfig cfg_;
  Physics physics_;
  FILE* table_;
  FILE* check_;
  int lines_written_ = 0;
};

// A whole program run with record `cfg`; returns the exit status: 0, or 1 after an error
// (an input that does not load, an output that cannot be created or written), which
// leaves the tables of an earlier run under their names as they were. A run that writes
// no EMwidth line says so on standard error and still ends with 0.
int run(const EmWidthConfig& cfg);

// Reads the minima table as run() does and writes nothing: the exit status run() would
// have after reading it (1 after the reader's message).
int check(const EmWidthConfig& cfg);

}  // namespace emwidth
