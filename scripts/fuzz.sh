#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) in build-fuzz and runs
# each for a bounded time.
#
#   scripts/fuzz.sh                  short pass: 10 s per target, one at a time
#   scripts/fuzz.sh --long           long pass: 600 s per target, two at a time, nice 19
#   scripts/fuzz.sh --time 120 --jobs 2 goe_table action_table
#   scripts/fuzz.sh --build-only     builds the targets, runs none
#
# Every target starts from its seed corpus (fuzz/corpus/<target>) and the inputs of
# faults found earlier (fuzz/regressions/<target>); inputs that reach new code are kept
# in build-fuzz/corpus/<target>. A crash, sanitizer report, leak or hang stops that
# target, leaves the input in build-fuzz/artifacts/<target>/ and makes the script fail;
# keep that input in fuzz/regressions/<target>/ once the fault is fixed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=10
jobs=1
nice_level=0
build_only=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --long) seconds=600; jobs=2; nice_level=19 ;;
    --time) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --nice) nice_level="$2"; shift ;;
    --build-only) build_only=1 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
if [ ${#targets[@]} -eq 0 ]; then
  # Every target fuzz/targets.cmake lists: the one list the build and the replays use.
  read -r -a targets < <(sed -n 's/^set(FUZZ_TARGETS \(.*\))$/\1/p' fuzz/targets.cmake)
  [ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no FUZZ_TARGETS in fuzz/targets.cmake" >&2; exit 1; }
fi

build=build-fuzz
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing (apt-get install clang libclang-rt-dev)" >&2
  exit 1
fi
# Configured once (the build reconfigures itself when a CMakeLists.txt changes), through
# ccache when it is there (scripts/test.sh installs it and sets its options).
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build" -DFUZZ=ON -DSANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null || exit 1
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" >/dev/null || exit 1
[ $build_only -eq 1 ] && exit 0

# Runs one target; its summary goes to $build/logs/<target>.summary.
run_one() {
  local t="$1"
  local work="$build/corpus/$t" art="$build/artifacts/$t/" log="$build/logs/$t.log"
  mkdir -p "$work" "$art" "$build/logs"
  local start=$SECONDS
  # -close_fd_mask=3: the readers' own messages stay out of the log; libFuzzer and the
  # sanitizers still report on a copy of standard error.
  nice -n "$nice_level" "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=3 \
    -artifact_prefix="$art" "$work" "fuzz/corpus/$t" "fuzz/regressions/$t" >"$log" 2>&1
  local rc=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local result="clean"
  [ $rc -ne 0 ] && result="FAILED (exit $rc, see $log and $art)"
  printf '%-14s %5d s  %12s executions  %s\n' "$t" $((SECONDS - start)) "${execs:-?}" \
    "$result" >"$build/logs/$t.summary"
  return $rc
}

pids=()
names=()
failed=0
for t in "${targets[@]}"; do
  # At most $jobs targets at a time.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
  cat "$build/logs/${names[$i]}.summary"
done
exit $failed
