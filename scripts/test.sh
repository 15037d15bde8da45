#!/usr/bin/env bash
# Builds every program and test and runs the whole test suite, four ways:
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
# On a fresh Debian machine it installs what is missing with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."

# A package counts as present only when installed (not when only its configuration
# files are left behind by a removal).
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
[ -d /usr/include/gtest ] || missing+=(libgtest-dev)
command -v python3 >/dev/null || missing+=(python3)   # the study tool and its test
command -v clang++ >/dev/null || missing+=(clang)
# libFuzzer and the sanitizer runtimes of clang
installed libclang-rt-dev || missing+=(libclang-rt-dev)
# Open MPI, for goe_pout's runs over several ranks and their tests
installed libopenmpi-dev || missing+=(libopenmpi-dev)
command -v mpiexec >/dev/null || missing+=(openmpi-bin)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "== ordinary build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSD_REQUIRE_TESTS=ON >/dev/null
cmake --build build -j2
ctest --test-dir build --output-on-failure --no-tests=error -j2

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DSD_REQUIRE_TESTS=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=float-cast-overflow >/dev/null
cmake --build build-asan -j2
ctest --test-dir build-asan --output-on-failure --no-tests=error -j2 \
  -LE '^(slow|chain|study|mpi|kernel_paths)$'
# Open MPI keeps some of its start-up allocations to the end of the process (in plugins
# it has unloaded by then): the runs under mpirun are checked without leak detection.
ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0} \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j2 -L '^mpi$'

echo "== clang build and tests"
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DSD_REQUIRE_TESTS=ON \
  >/dev/null
cmake --build build-clang -j2
ctest --test-dir build-clang --output-on-failure --no-tests=error -j2 \
  -LE '^(slow|chain|study|mpi|install|bad_inputs)$'

echo "== fuzz targets, short pass"
./scripts/fuzz.sh --time "${FUZZ_SECONDS:-5}"
