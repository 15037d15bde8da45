#!/usr/bin/env bash
# Scaling of goe_pout over MPI ranks on this machine: builds goe_pout with MPI, runs
# an order-1000 deck under mpirun with 1 rank and with 2 ranks, one thread each,
# side by side (alternating, `repeats` times each; the best time of each counts),
# checks that every run writes the same fort.13, fort.14 and standard output, and
# prints the times and the ratio.
#
#   bench/mpi_scaling.sh [repeats] [build directory]   (default: 3, <repository>/build-bench)
#
# Needs bash, cmake, a C++ compiler, an MPI implementation (mpiexec), date, cmp, awk.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
repeats=${1:-3}
build=${2:-$repo/build-bench}
work=$(mktemp -d "${TMPDIR:-/tmp}/goe_mpi_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== build ($build)"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSUBSYSTEMS=goe_model \
  -DBUILD_TESTING=OFF -DGOE_MPI=ON >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$build" --target goe_pout -j2 >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; exit 1; }
program=$build/bin/goe_pout
mpiexec=$(awk -F= '/^MPIEXEC_EXECUTABLE:/ {print $2}' "$build/CMakeCache.txt")
flags=()
if "$mpiexec" --version 2>&1 | grep -Eq "Open MPI|OpenRTE"; then
  flags+=(-x OMP_NUM_THREADS)
  [ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
fi

echo "== machine"
model=$(awk -F': *' '/^model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null || true)
echo "cpu: ${model:-unknown}, $(getconf _NPROCESSORS_ONLN) cores; $("$mpiexec" --version 2>&1 | head -1)"

# 200 realisations of order 1000 at 5 outer points (1000 diagonalisations), 71 inner points.
printf '200 1000\n-1. 1. 0.5\n-3.5 3.5 0.1\n0 1 0 1 0 0\n' >"$work/order1000.deck"
echo "deck: $(tr '\n' '/' <"$work/order1000.deck")"

# Runs the deck with $1 ranks of one thread in directory $2; prints the wall-clock seconds
# (mpirun's start-up included).
timed_run() {
  mkdir -p "$2"
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$2" && OMP_NUM_THREADS=1 "$mpiexec" "${flags[@]}" -np "$1" "$program" \
    <"$work/order1000.deck" >stdout 2>stderr) || { echo "run failed: $1 ranks in $2" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", b - a}'
}

best1= best2= same=identical
for run in $(seq 1 "$repeats"); do
  t1=$(timed_run 1 "$work/r1.$run")
  t2=$(timed_run 2 "$work/r2.$run")
  echo "run $run: 1 rank ${t1} s, 2 ranks ${t2} s"
  best1=$(awk -v a="$best1" -v b="$t1" 'BEGIN {print (a == "" || b < a) ? b : a}')
  best2=$(awk -v a="$best2" -v b="$t2" 'BEGIN {print (a == "" || b < a) ? b : a}')
  for f in fort.13 fort.14 stdout; do
    cmp -s "$work/r1.1/$f" "$work/r1.$run/$f" || same="DIFFER ($f)"
    cmp -s "$work/r1.1/$f" "$work/r2.$run/$f" || same="DIFFER ($f)"
  done
done
ratio=$(awk -v a="$best1" -v b="$best2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
printf '\nbest: 1 rank %s s, 2 ranks %s s, ratio %sx, files %s\n' "$best1" "$best2" "$ratio" "$same"
[ "$same" = identical ]
