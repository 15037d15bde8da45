// The engines goe_pout offers (engine.h): one line each, the default first.
#include <cstring>

#include "engine.h"
#include "fast_pout.h"
#include "goe_pout.h"
#include "reference_engine.h"

namespace goe {

// A function-local static built on first call and returned by reference, so the pointers that
// find_engine_kind hands out stay valid; the first entry is the default.
const std::vector<EngineKind>& engine_kinds() {
  static const std::vector<EngineKind> kinds = {
      {"fast",
       "the model's tables bit for bit: realisations in OpenMP threads, row 1 of the "
       "eigenvectors only (default)",
       make_fast_engine, true},
      {"reference",
       "the model's tables bit for bit: setmat, tred2 and tqli one realisation after "
       "another (slow; the reference of the others)",
       make_reference_engine, true},
  };
  return kinds;
}

// Exact name match in list order; nullptr when no kind has the name.
const EngineKind* find_engine_kind(std::string_view name) {
  for (const EngineKind& kind : engine_kinds())
    if (name == kind.name) return &kind;
  return nullptr;
}

// The first entry, "fast".
const EngineKind& default_engine_kind() { return engine_kinds().front(); }

}  // namespace goe
