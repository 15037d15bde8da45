// The paths of the fast engine's kernels that the tests run (goe_model/fast_target.h):
// the production build, whose copy of each kernel the processor picks, and the test
// builds fixed to one path (goe_model_<path>, goe_pout_<path>).
#pragma once
#include <cstring>

namespace fast_paths {

struct Path {
  const char* name;     // "" for the production build
  const char* program;  // goe_pout built with these kernels, in build/bin
  const char* feature;  // the processor feature the path needs (nullptr: none beyond x86-64)
};

constexpr Path kProduction = {"", "goe_pout", nullptr};
constexpr Path kAvx512 = {"avx512", "goe_pout_avx512", "avx512f"};
constexpr Path kAvx2 = {"avx2", "goe_pout_avx2", "avx2"};
constexpr Path kGeneric = {"generic", "goe_pout_generic", nullptr};

// Whether this processor runs the path's instructions.
inline bool runnable(const Path& path) {
  if (path.feature == nullptr) return true;
#if defined(__x86_64__) && defined(__GNUC__)
  // __builtin_cpu_supports takes a literal only.
  if (std::strcmp(path.feature, "avx512f") == 0) return __builtin_cpu_supports("avx512f");
  if (std::strcmp(path.feature, "avx2") == 0) return __builtin_cpu_supports("avx2");
#endif
  return false;
}

}  // namespace fast_paths
