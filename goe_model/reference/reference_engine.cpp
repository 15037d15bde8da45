/*
 * Runs the model one realisation at a time. weights_reference draws each Hamiltonian into the
 * shared hmat, diagonalises it with tred2 and tqli, and stores the squared row-1 entries as SD
 * weights in ws. inner_scan_reference turns those weights into the mean, the variance and,
 * optionally, the standard error per inner point. ReferenceEngine wraps both behind Engine, taking
 * every size from its settings; it is constructed before weights runs, because it fills contr,
 * which setmat reads.
 */
#include "reference_engine.h"

#include "eigen_solver.h"
#include "inner_scan.h"
#include "shared_block.h"

namespace goe {

WeightsStatus weights_reference(int nn, int nstep, float v, int skip_diag, float* ws,
                                WeightDump* dump, const OperatorPause& pause) {
  const float d = 1.0f;  // mean ND level spacing D: the unit of energy
  for (int k = 1; k <= nstep; ++k) {
    setmat(nn, hmat, v, d);
    if (skip_diag == 0) {
      tred2(hmat, nn, diag, offdiag);
      // A declined pause ends the loop at realisation k, with ws filled only up to k - 1.
      if (tqli(diag, offdiag, nn, hmat, pause) == QlStatus::declined)
        return WeightsStatus::declined;
    }
    for (int i = 1; i <= nn; ++i) {
      // Under skip_diag wsd is never rewritten, so every k copies the same last diagonalised
      // weights.
      if (skip_diag == 0) wsd[i - 1] = hmat[at(1, i)] * hmat[at(1, i)];
      ws[at(k, i)] = wsd[i - 1];
    }
    // One record per realisation, in order.
    if (!dump->write(wsd, nn)) return WeightsStatus::dump_failed;
  }
  return WeightsStatus::done;
}

void inner_scan_reference(int nn, int nstep, int ny, float y_low, float y_step, const float* ws,
                          float* mean, float* var, double* sem) {
  // Sized NTRY, so nstep may not exceed NTRY.
  float ps[NTRY];  // P of every realisation, for the standard error
  float y = y_low;
  for (int j = 0; j < ny; ++j) {
    const double r = (double)width_ratio(y);
    DecayMoments moments;
    for (int k = 1; k <= nstep; ++k) {
      float p = 0.0f;
      for (int i = 1; i <= nn; ++i) p = add_decay_term(p, ws[at(k, i)], r);
      moments.add(p);
      ps[k - 1] = p;
    }
    moments.finish(nstep, &mean[j], &var[j]);
    if (sem) sem[j] = standard_error(ps, nstep);
    // Accumulated in float rather than y_low + j y_step, so the rounding matches the model's.
    y = y + y_step;
  }
}

ReferenceEngine::ReferenceEngine(const EngineSettings& settings) : settings_(settings) {
  contr = settings.switches;
}

// ix is unused: every point uses the settings' nn.
PointWeights ReferenceEngine::weights(int, const ScanPoint& point, float* ws, WeightDump* dump) {
  PointWeights result;
  result.order = settings_.nn;
  result.status = weights_reference(settings_.nn, settings_.nstep, point.at.v, settings_.skip_diag,
                                    ws, dump, settings_.pause);
  return result;
}

void ReferenceEngine::inner_scan(const float* ws, const InnerMoments& out) {
  inner_scan_reference(settings_.nn, settings_.nstep, settings_.ny, settings_.y_low,
                       settings_.y_step, ws, out.mean, out.var, out.sem);
}

std::unique_ptr<Engine> make_reference_engine(const EngineSettings& settings,
                                              const EngineOptionsRecord*) {
  return std::make_unique<ReferenceEngine>(settings);
}

const EngineKind& reference_engine_kind() {
  static const EngineKind kind = {
      "reference",
      "the model's tables bit for bit: setmat, tred2 and tqli one realisation after another "
      "(slow; the reference of the others)",
      make_reference_engine, true};
  return kind;
}

}  // namespace goe
