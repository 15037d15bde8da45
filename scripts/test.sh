#!/usr/bin/env bash
# Builds every program and test and runs the whole test suite, four ways, after a check
# that the C++ sources keep the layout of .clang-format:
#   1. the ordinary build (build/), every test;
#   2. a build under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/,
#      -fno-sanitize-recover: the first report ends the test), every test but those
#      labelled slow or chain (minutes under the sanitizers; the ordinary pass runs them)
#      and the test builds of the fast kernels fixed to one path (kernel_paths: they prove
#      bit equality of the AVX2 and baseline copies, which the ordinary pass checks; under
#      the sanitizers they would add half again to this pass's time);
#      float-to-int conversions that overflow are checked as well; the MPI runs
#      (label mpi) without leak detection;
#   3. a build of the whole suite with the second compiler, clang (build-clang/), and its
#      tests but the slow, chain, MPI, install and bad-input ones (the ordinary pass runs
#      those; LLVM's OpenMP runtime, which clang links, registers itself in a shared-memory
#      file at start-up and dies with SIGBUS under the tests' file-size limits): the code
#      must not lean on one compiler, and clang's goe_pout must write the same bytes (its
#      tests compare with the reference);
#   4. a short pass of every fuzz target (clang and libFuzzer, build-fuzz/; seconds each,
#      FUZZ_SECONDS to change it). scripts/fuzz.sh --long runs the long one.
# The builds are the presets of CMakePresets.json (warnings are errors there); the
# sanitizer and clang presets do not compile the tests their pass leaves out
# (SD_TEST_LABELS_EXCLUDE, cmake/SdTests.cmake), and every compiler call goes through
# ccache. Every pass
# runs even when an earlier one fails; the script ends with a table of the passes (their
# build and test times in seconds and, for a failed test pass, the labels of the tests that
# failed) and the whole run's wall time, and a non-zero status when any failed. On a fresh
# Debian machine it installs what is missing with apt-get.
set -uo pipefail
cd "$(dirname "$0")/.."

# A package counts as present only when installed (not when only its configuration
# files are left behind by a removal).
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
[ -d /usr/include/gtest ] || missing+=(libgtest-dev)
# counter-based streams of the ensemble engine; LAPACK for its tests' dense reference
[ -f /usr/include/Random123/philox.h ] || missing+=(librandom123-dev)
installed liblapack-dev || missing+=(liblapack-dev)
# OpenBLAS: the optimised LAPACK behind that reference, and the library route of the
# benchmark goe_solver_timing (built without it when it is missing)
installed libopenblas-dev || missing+=(libopenblas-dev)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)   # the plots of the chain and study tests
command -v python3 >/dev/null || missing+=(python3)   # the study tool and its test
command -v clang++ >/dev/null || missing+=(clang)
command -v clang-format >/dev/null || missing+=(clang-format)
command -v ccache >/dev/null || missing+=(ccache)   # the compiler cache of repeated runs
# libFuzzer and the sanitizer runtimes of clang
installed libclang-rt-dev || missing+=(libclang-rt-dev)
# Open MPI, for goe_pout's runs over several ranks and their tests
installed libopenmpi-dev || missing+=(libopenmpi-dev)
command -v mpiexec >/dev/null || missing+=(openmpi-bin)
# Environment Modules, for the install test's load of the suite's module (or Lmod)
[ -f /usr/share/modules/init/bash ] || [ -f /usr/share/lmod/lmod/init/bash ] ||
  missing+=(environment-modules)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null || exit 1
fi


passes=()   # "name|status|build s|test s|failed labels"

# The labels of the tests that failed in the last ctest run of build directory $1.
failed_labels() {
  local dir=$1
  [ -f "$dir/Testing/Temporary/LastTestsFailed.log" ] || return 0
  ctest --test-dir "$dir" --show-only=json-v1 2>/dev/null | python3 -c '
import json, sys
failed = {line.split(":", 1)[1].strip() for line in open(sys.argv[1]) if ":" in line}
labels = set()
for test in json.load(sys.stdin).get("tests", []):
    if test["name"] in failed:
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                labels.update(prop["value"])
print(",".join(sorted(labels)) or "(unlabelled)")
' "$dir/Testing/Temporary/LastTestsFailed.log"
}

# timed VAR COMMAND...: runs COMMAND, adds its wall time in seconds to VAR and returns its
# status (the build and test times of the closing table).
timed() {
  local -n elapsed=$1
  shift
  local start=$SECONDS status=0
  "$@" || status=$?
  elapsed=$((elapsed + SECONDS - start))
  return $status
}

# record NAME STATUS BUILD_S TEST_S [BUILD_DIR]: the pass's outcome and times (seconds; "-"
# for a step it does not have), with the failed labels of a test pass.
record() {
  local labels=""
  if [ "$2" -ne 0 ] && [ -n "${5:-}" ]; then labels=$(failed_labels "$5"); fi
  passes+=("$1|$2|$3|$4|$labels")
}

# Every compiler call goes through ccache: a run after a small change recompiles little.
# The cache stays where ccache keeps it by default (~/.cache/ccache, or CCACHE_DIR), out of
# the tree; paths below the source tree count relative to it, so that clones in other
# places share the cache; the precompiled test headers are cached as well (sloppiness).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# configure_and_build PRESET: the preset's configuration and build.
configure_and_build() {
  cmake --preset "$1" "${launcher[@]}" >/dev/null && cmake --build --preset "$1"
}

# run_tests DIR [ctest arguments]: ctest on DIR, the previous run's failure log removed
# first so that the labels reported are this run's.
run_tests() {
  local dir=$1
  shift
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j2 "$@"
}

echo "== layout of the C++ sources (.clang-format)"
format_s=0
timed format_s bash -c "git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror"
record format $? - $format_s

echo "== ordinary build and tests"
status=0 build_s=0 test_s=0
timed build_s configure_and_build ci || status=$?
if [ $status -eq 0 ]; then timed test_s run_tests build || status=$?; fi
record ordinary $status $build_s $test_s build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
built=0 build_s=0 test_s=0
timed build_s configure_and_build ci-asan || built=$?
status=$built
if [ $built -eq 0 ]; then
  timed test_s run_tests build-asan -LE '^(slow|chain|study|mpi|kernel_paths)$' || status=$?
fi
record sanitizer $status $build_s $test_s build-asan
# Open MPI keeps some of its start-up allocations to the end of the process (in plugins
# it has unloaded by then): the runs under mpirun are checked without leak detection.
if [ $built -eq 0 ]; then
  status=0 test_s=0
  ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0} \
    timed test_s run_tests build-asan -L '^mpi$' || status=$?
  record "sanitizer mpi" $status - $test_s build-asan
fi

echo "== clang build and tests"
status=0 build_s=0 test_s=0
timed build_s configure_and_build ci-clang || status=$?
if [ $status -eq 0 ]; then
  timed test_s run_tests build-clang -LE '^(slow|chain|study|mpi|install|bad_inputs)$' ||
    status=$?
fi
record clang $status $build_s $test_s build-clang

echo "== fuzz targets, short pass"
status=0 build_s=0 test_s=0
timed build_s ./scripts/fuzz.sh --build-only || status=$?
if [ $status -eq 0 ]; then
  # Two targets at a time, one on each core: each runs as long as alone.
  timed test_s ./scripts/fuzz.sh --time "${FUZZ_SECONDS:-5}" --jobs 2 || status=$?
fi
record fuzz $status $build_s $test_s

echo
echo "== summary"
printf '%-16s %-6s %7s %7s  %s\n' pass result "build s" "test s" "failed labels"
overall=0
for entry in "${passes[@]}"; do
  IFS='|' read -r name status build_s test_s labels <<<"$entry"
  result=ok
  if [ "$status" -ne 0 ]; then result=FAILED; overall=1; fi
  printf '%-16s %-6s %7s %7s  %s\n' "$name" "$result" "$build_s" "$test_s" "$labels"
done
# SECONDS counts from the script's start: the installation of packages included.
printf 'wall time %d s\n' $SECONDS
exit $overall
