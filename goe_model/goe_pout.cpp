#include "goe_pout.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <time.h>
#include <unistd.h>

#include "eigen_solver.h"
#include "mesh.h"
#include "table_format.h"
#include "table_input.h"

namespace goe {

float hmat[NMAX * NMAX];
float offdiag[NMAX];
float diag[NMAX];
float wsd[NMAX];
float wstore[NTRY * NMAX];
float pmean[NMESH];
float pvar[NMESH];

bool weights_reference(int nn, int nstep, float v, int skip_diag, WeightDump* dump) {
  const float d = 1.0f;  // mean ND level spacing D: the unit of energy
  for (int k = 1; k <= nstep; ++k) {
    setmat(nn, hmat, v, d);
    if (skip_diag == 0) {
      tred2(hmat, nn, diag, offdiag);
      tqli(diag, offdiag, nn, hmat);
    }
    for (int i = 1; i <= nn; ++i) {
      if (skip_diag == 0) wsd[i - 1] = hmat[at(1, i)] * hmat[at(1, i)];
      wstore[at(k, i)] = wsd[i - 1];
    }
    if (!dump->write(wsd, nn)) return false;  // one record per realisation, in order
  }
  return true;
}

void inner_scan_reference(int nn, int nstep, int ny, float y_low, float y_step,
                          const float* wstore, float* pmean, float* pvar) {
  float y = y_low;
  for (int j = 0; j < ny; ++j) {
    const float r = (float)std::pow(10.0, (double)y);  // g2g1 = Gamma_S/Gamma_N
    float sum = 0.0f, sumsq = 0.0f;
    for (int k = 1; k <= nstep; ++k) {
      float p = 0.0f;
      for (int i = 1; i <= nn; ++i) {
        const float w = wstore[at(k, i)];
        const float q = 1.0f - w;
        // Fed with probability w, the state leaves into the ND states with
        // probability q/(q + w R); quotient and sum each rounded once from double.
        const float out = (float)((double)q / ((double)q + (double)w * (double)r));
        p = (float)((double)p + (double)w * (double)out);
      }
      sum = (float)((double)sum + (double)p);
      sumsq = (float)((double)sumsq + (double)p * (double)p);
    }
    const float mean = (float)((double)sum / (double)nstep);
    const float mean_sq = (float)((double)sumsq / (double)nstep);
    pmean[j] = mean;
    pvar[j] = (float)((double)mean_sq - (double)mean * (double)mean);
    y = y + y_step;
  }
}

namespace {

// A progress line on standard error, rewritten after every outer point, only while
// standard error is a terminal: batch logs and the tables never see it.
class Progress {
 public:
  explicit Progress(int n_x) : n_x_(n_x), on_(isatty(2) != 0 && n_x > 0) {
    clock_gettime(CLOCK_MONOTONIC, &start_);
  }
  ~Progress() {
    if (on_ && shown_) std::fprintf(stderr, "\n");
  }
  void done(int k) {
    if (!on_) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double elapsed = (double)(now.tv_sec - start_.tv_sec) + 1e-9 * (double)(now.tv_nsec - start_.tv_nsec);
    const double remaining = elapsed / k * (n_x_ - k);
    std::fprintf(stderr, "\r outer point %d of %d, elapsed %.1f s, remaining %.1f s   ", k, n_x_,
                 elapsed, remaining);
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  int n_x_;
  bool on_;
  bool shown_ = false;
  timespec start_;
};

void put(FILE* f, const std::string& text) { std::fwrite(text.data(), 1, text.size(), f); }

// log10 of each value, in double, rounded to float before it is formatted.
std::string log_block(const float* values, int count) {
  static float logs[NMESH];
  for (int j = 0; j < count; ++j) logs[j] = (float)std::log10((double)values[j]);
  return block_lines(logs, count);
}

}  // namespace

int run_goe_pout(const Deck& deck, const Engine& engine) {
  const float pi = 4.0f * (float)std::atan(1.0f);
  const float d = 1.0f;
  contr.gauss_draw = deck.gauss_draw;
  contr.alt_scale = deck.alt_scale;
  contr.fixed_coupling = deck.fixed_coupling;

  std::printf("  nstep =  %d nn =  %d\n", deck.nstep, deck.nn);
  if (deck.nn > NMAX) {
    std::printf(" Input dim (nn) exceeds the limit (NMAX), stop!\n");
    return 1;
  }
  if (deck.nstep > NTRY) {
    std::printf(" Input dim (nstep) exceeds the limit (NTRY), stop!\n");
    return 1;
  }

  FILE* table = tables::create_output("fort.13");
  if (!table) return 1;
  put(table, mesh_line(deck.gdown_low, deck.gdown_high, deck.gdown_step));
  put(table, mesh_line(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step));
  FILE* var_table = tables::create_output("fort.14");
  if (!var_table) {
    std::fclose(table);
    return 1;
  }
  put(var_table, mesh_line(deck.gdown_low, deck.gdown_high, deck.gdown_step));
  put(var_table, mesh_line(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step));

  // The check counts with +1.5; the loop count itself must fit the store as well.
  const int n_check = mesh_check(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  const int n_y = mesh_count(deck.g2g1_low, deck.g2g1_high, deck.g2g1_step);
  if (n_check > NMESH || n_y > NMESH) {
    std::printf(" Input mesh data (g2g1) exceeds the limit, stop!\n");
    std::fclose(table);
    std::fclose(var_table);
    return 1;
  }
  const int n_x = mesh_count(deck.gdown_low, deck.gdown_high, deck.gdown_step);

  WeightDump dump("fort.12", deck.dump_weights == 1, deck.dump_text != 0);
  if (engine.plan) engine.plan(deck.gdown_low, deck.gdown_step, n_x);
  Progress progress(n_x);
  int status = 0;
  float x = deck.gdown_low;
  for (int ix = 0; ix < n_x; ++ix) {
    const float g = (float)std::pow(10.0, (double)x);  // Gdown/D
    // Coupling scale V = sqrt(Gdown D/(2 pi)), in units of D.
    const float v = (float)std::sqrt((double)g * (double)d / ((double)pi + (double)pi));
    if (!engine.weights(deck.nn, deck.nstep, v, deck.skip_diag, &dump)) {
      status = 1;
      break;
    }
    const std::string header = header_line(x, g);
    put(table, header);
    put(var_table, header);
    engine.inner_scan(deck.nn, deck.nstep, n_y, deck.g2g1_low, deck.g2g1_step, wstore, pmean,
                      pvar);
    put(table, log_block(pmean, n_y));
    put(var_table, log_block(pvar, n_y));
    // The tables are unbuffered: a long run shows every finished row at once.
    std::fflush(table);
    std::fflush(var_table);
    dump.close();
    progress.done(ix + 1);
    x = x + deck.gdown_step;
  }
  std::fclose(table);
  std::fclose(var_table);
  return status;
}

int goe_pout_main(FILE* in, const Engine& engine) {
  Deck deck;
  std::string error;
  if (!read_deck(in, &deck, &error)) {
    std::fprintf(stderr, "goe_pout: %s\n", error.c_str());
    return 1;
  }
  return run_goe_pout(deck, engine);
}

}  // namespace goe
