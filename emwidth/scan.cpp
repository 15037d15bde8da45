// The scan over SD spins and excitation energies, and the program run around it.
#include <cstdio>

#include "emwidth.h"
#include "output_file.h"
#include "table_input.h"

namespace emwidth {

const char* const kHeader =
    "spin  |  exc    |  E2_ND*1e8    | E1_ND*1e8    | sum*1e8  | E2_SD*1e8    |  tot_lev  | "
    "tot_levSD \n";

namespace {

constexpr int kExcStep = 200;    // keV
constexpr int kExcLimit = 5199;  // last exc value taken is 5000 keV

}  // namespace

Scan::Scan(const EmWidthConfig& cfg, FILE* table, FILE* check)
    : cfg_(cfg), physics_(cfg), table_(table), check_(check) {}

// Whether row j is an ND minimum candidate for this program.
bool Scan::selected(const MinimumRow& row) const {
  if (cfg_.nd_selection == NdSelection::only_SD) return static_cast<double>(row.number) == cfg_.SD;
  return row.number != kSdNumber;
}

// Step B: identifies the ND minima at the SD spin that lie at or below the SD energy,
// filling minimum[0 .. nd_count-1].energy and .Q in table order. Returns nd_count.
int Scan::identify_minima(double current_spin, double current_energy) {
  int nd_count = 0;
  for (int j = 0; j < lines_a; ++j) {
    const MinimumRow& row = table_a[j];
    if (cfg_.marker_number && row.number == *cfg_.marker_number) std::printf("ok \n");
    if (!(row.spin == current_spin && selected(row) && current_energy >= row.energy)) continue;
    if (nd_count == static_cast<int>(minimum.size()))
      minimum.push_back(NdMinimum{0.0, 0.0, 0.0, 0.0, 0.0});
    NdMinimum& m = minimum[nd_count];
    m.energy = current_energy - row.energy;
    m.Q = physics_.quadrupole(row.eps, row.gamma, row.number, check_);
    if (check_) {
      std::fprintf(check_, "minimum identification : %d \n", row.number);
      std::fprintf(check_, "quadrupole %f \n", m.Q);
    }
    std::printf("num %d  energy %f \n", nd_count, m.energy);
    if (check_) std::fprintf(check_, "num %d  energy=curr_en - E_ND= %f \n", nd_count, m.energy);
    ++nd_count;
  }
  return nd_count;
}

void Scan::report_egamma(int k, double value) {
  std::printf("j %d egamma: %f \n", k, value);
  if (check_) std::fprintf(check_, "j %d egamma: %f \n", k, value);
}

// Step C: the rotational gamma-ray energy (MeV) of each identified minimum, E(I) - E(I-2)
// from the row and the line before it. The k-th energy found goes to the k-th minimum;
// the last one found stands in for any missing at the end (0 when none was found).
std::vector<double> Scan::gamma_energies(double current_spin, double current_energy, int nd_count) {
  std::vector<double> egamma(nd_count, 0.0);
  int found = 0;
  for (int j = 0; j < lines_a; ++j) {
    const MinimumRow& row = table_a[j];
    if (row.spin == current_spin && selected(row) && j >= 1 &&
        table_a[j - 1].spin == current_spin - 2 && current_energy >= row.energy) {
      egamma[found] = row.energy - table_a[j - 1].energy;
      ++found;
      report_egamma(found - 1, egamma[found - 1]);
    }
    if (found == nd_count) break;
  }
  while (found < nd_count) {
    egamma[found] = found > 0 ? egamma[found - 1] : 0.0;
    report_egamma(found, egamma[found]);
    ++found;
  }
  return egamma;
}

// Column 7/8 and the EMwidth line of one cell from the means ave_E2, ave_E1 (MeV).
void Scan::write_line(double spin, int exc, double E, double G_E2, double ave_E2, double ave_E1,
                      double tot_lev, int nd_count) {
  double col7 = tot_lev / nd_count;  // 0/0 (not-a-number) when no minimum was identified
  double col8 = physics_.level_density(E, physics_.a_sd());
  std::fprintf(table_, " %f  %d  %12.10f  %12.10f  %12.10f  %f  %f  %f\n", spin, exc, ave_E2 * 1e8,
               ave_E1 * 1e8, (ave_E2 + ave_E1) * 1e8, G_E2 * 1e8, col7, col8);
  ++lines_written_;
  if (E == 0 && check_) {
    std::fputs(kHeader, check_);
    std::fprintf(check_, " %f  %d  %12.10f  %12.10f  %12.10f  %f  %f  %f\n", spin, exc,
                 ave_E2 * 1e8, ave_E1 * 1e8, (ave_E2 + ave_E1) * 1e8, G_E2 * 1e8, col7, col8);
    std::fprintf(check_, "\n");
  }
}

// Step D for one cell at SD excitation E (MeV): widths and level density of each ND minimum
// at U_k = (E_SD - E_ND,k) + E, their level-density weighted means, the EMwidth line(s).
// Minima at exactly the SD energy are skipped but still count in the divisor of column 7.
void Scan::scan_cell(double spin, int exc, double G_E2, const std::vector<double>& egamma,
                     int nd_count) {
  double E = exc / 1000.0;
  double S2 = 0, S1 = 0, tot_lev = 0;
  const bool running = cfg_.averaging == Averaging::running;
  for (int k = 0; k < nd_count; ++k) {
    NdMinimum& m = minimum[k];
    if (!(m.energy > 0)) continue;
    std::printf("minimum ok... \n");
    m.E2 = Physics::E_2(egamma[k], m.Q);
    m.level = physics_.level_density(m.energy + E, physics_.a_nd());
    m.E1 = physics_.E_1(m.energy + E);
    if (E == 0 && check_)
      std::fprintf(check_, "Q=%f ,  E2*1e8 =%f  E1*1e8=%f level_density = %f \n ", m.Q, m.E2 * 1e8,
                   m.E1 * 1e8, m.level);
    if (cfg_.scaled_prints)
      std::printf("num =%d  E2*1e8=%f   E1*1e8=%f   level=%f   \n", k, m.E2 * 1e8, m.E1 * 1e8,
                  m.level);
    else
      std::printf("num =%d  E2=%f   E1=%f   level=%f   \n", k, m.E2, m.E1, m.level);
    S2 = S2 + m.E2 * m.level;
    S1 = S1 + m.E1 * m.level;
    tot_lev = tot_lev + m.level;
    if (check_)
      std::fprintf(check_, "#: %d  E_2*level = %f tot_level=%f ave_E2 =%f  \n", k,
                   m.E2 * m.level * 1e8, m.level, S2 * 1e8);
    if (running) {
      std::printf("tot_lev %f \n", tot_lev);
      S2 = S2 / tot_lev;
      S1 = S1 / tot_lev;
      if (cfg_.line_per_minimum) write_line(spin, exc, E, G_E2, S2, S1, tot_lev, nd_count);
    }
  }
  if (check_) std::fprintf(check_, "tot_lev %f ave_E2= %f \n", tot_lev, S2 * 1e8);
  if (!running)
    write_line(spin, exc, E, G_E2, S2 / tot_lev, S1 / tot_lev, tot_lev, nd_count);
  else if (!cfg_.line_per_minimum)
    write_line(spin, exc, E, G_E2, S2, S1, tot_lev, nd_count);
}

void Scan::calculate() {
  // SD rows form one block at the end of the table; row 0 is never taken as SD.
  for (int p = lines_a - 1; p > 0; --p) {
    const MinimumRow& sd = table_a[p];
    std::printf("%d  %d \n", p, sd.number);
    if (sd.number != kSdNumber) return;
    std::printf("\nfirst SD !!!\n");
    double Q_SD = physics_.quadrupole(sd.eps, sd.gamma, sd.number, check_);
    double G_E2 = Physics::E_2(physics_.energy_spin(sd.spin), Q_SD);  // SD band E2 width, MeV
    if (check_) {
      double q = physics_.quadrupole(sd.eps, sd.gamma, sd.number, check_);
      std::fprintf(check_, " quadrupole=%f G_E2 =%f \n", q, G_E2);
    }
    double current_spin = sd.spin, current_energy = sd.energy;
    std::printf("spin %f  exc %f \n", current_spin, current_energy);
    if (check_)
      std::fprintf(check_, "current_spin = %f current energy = %f \n", current_spin,
                   current_energy);
    zero_all();
    int nd_count = identify_minima(current_spin, current_energy);
    std::vector<double> egamma = gamma_energies(current_spin, current_energy, nd_count);
    std::printf("number of ND minima found:%d \n", nd_count);
    if (check_) std::fprintf(check_, "number of ND minima found:%d \n", nd_count);
    for (int exc = 0; exc <= kExcLimit; exc += kExcStep)
      scan_cell(current_spin, exc, G_E2, egamma, nd_count);
  }
}

int check(const EmWidthConfig& cfg) {
  zero_all();
  return read_tables(cfg.input_name) ? 0 : 1;
}

int run(const EmWidthConfig& cfg) {
  zero_all();
  // No output file is created unless the minima table loaded in full.
  if (!read_tables(cfg.input_name)) return 1;
  // Both tables are written beside their names and take them only when the whole run
  // succeeded; on any failure the earlier tables stay as they were.
  tables::OutputFile table, check_file;
  const bool with_check = cfg.check_name[0] != '\0';
  if (!table.create(cfg.output_name)) return 1;
  if (with_check && !check_file.create(cfg.check_name)) return 1;
  Scan scan(cfg, table.stream(), with_check ? check_file.stream() : nullptr);
  std::fputs(kHeader, stdout);
  scan.calculate();
  if (!(with_check ? tables::commit_all({&table, &check_file}) : tables::commit_all({&table})))
    return 1;
  if (scan.lines_written() == 0)
    std::fprintf(stderr,
                 "%s holds no line: %s gave no SD state to evaluate (the SD rows, number %d, "
                 "must form its last block, with ND minima below them); check the minima "
                 "table\n",
                 cfg.output_name, cfg.input_name, kSdNumber);
  return 0;
}

}  // namespace emwidth
