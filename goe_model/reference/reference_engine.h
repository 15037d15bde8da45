// The straightforward engine: setmat, tred2, tqli and the inner scan as the model writes
// them, one realisation after another, in the stated order of every loop and sum. It is
// the reference of every faster engine (bit for bit) and of every engine that samples
// the same ensemble another way (in distribution).
#pragma once
#include "engine.h"

namespace goe {

// For k = 1..nstep: hmat = setmat(nn, v, 1) drawn from dseed under the switches in
// `contr`, diagonalised unless skip_diag != 0; wsd(i) = hmat(1,i)^2 (kept from the last
// diagonalised realisation under skip_diag), copied to ws[at(k, i)] and written to
// `dump`. On exit dseed is advanced by nstep setmat calls (fewer when a record failed
// or a pause was declined: up to that realisation).
WeightsStatus weights_reference(int nn, int nstep, float v, int skip_diag, float* ws,
                                WeightDump* dump, const OperatorPause& pause = {});

// The inner scan (inner_scan.h): for j = 1..ny, y = y_low + (j-1) y_step accumulated in
// float, mean(j) and var(j) of P over the realisations k = 1..nstep of ws; unless `sem`
// is null also sem(j), the standard error of the mean of those P in double
// (standard_error), which changes no bit of mean and var.
void inner_scan_reference(int nn, int nstep, int ny, float y_low, float y_step, const float* ws,
                          float* mean, float* var, double* sem = nullptr);

class ReferenceEngine : public Engine {
 public:
  // Fills the model's switch block `contr`, which setmat reads, from the settings.
  explicit ReferenceEngine(const EngineSettings& settings);
  // Every point at the settings' nn.
  PointWeights weights(int ix, const ScanPoint& point, float* ws, WeightDump* dump) override;
  void inner_scan(const float* ws, const InnerMoments& out) override;

 private:
  EngineSettings settings_;
};

std::unique_ptr<Engine> make_reference_engine(const EngineSettings& settings,
                                              const EngineOptionsRecord* options = nullptr);
const EngineKind& reference_engine_kind();

}  // namespace goe
