#!/usr/bin/env bash
# Benchmark of goe_pout: builds the fast program (build/bin/goe_pout) and the
# straightforward reference (build/bench/goe_pout_reference), runs both on the example
# deck and on an order-1000 deck, checks that they write identical files and prints
# the wall-clock times and the ratios. Then times the diagonalisation per realisation
# on one thread (build/bench/goe_solver_timing) at nn = 201 and 1000, beside the
# library route (LAPACK ssytrd + sstedc from OpenBLAS on the same draws), the
# ensemble engine's realisation at nn = 201, 1000 and 10^4, and the ensemble engine's
# unbiased mode on the example mesh end to end (--bias-target 0.005 --max-nn 32000): its
# wall and processor time, and for x >= 3 every cell against the large-spreading-width
# limit (build/bench/large_width_limit, bench/large_width_check.py).
#
#   bench/run.sh [build directory]     (default: <repository>/build-bench)
#
# Needs bash, cmake, a C++ compiler, date, cmp, awk and python3; for the library route the
# Debian packages libopenblas-dev and liblapack-dev, installed with apt-get when missing
# and allowed (root or sudo; otherwise that column says so). Nothing else in the
# project needs them. OMP_NUM_THREADS, when set, is passed on to the fast program
# (default: all cores). The reference runs once; the fast program runs five times and
# its best time counts (the machine may be shared: the best run is the one least
# disturbed), every run's files checked.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-bench}
work=$(mktemp -d "${TMPDIR:-/tmp}/goe_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The library route's packages, benchmark only; the ensemble engine's streams
# (header-only), which the build needs.
if ! dpkg -s libopenblas-dev liblapack-dev librandom123-dev >/dev/null 2>&1; then
  echo "== installing libopenblas-dev liblapack-dev librandom123-dev"
  sudo=
  [ "$(id -u)" -eq 0 ] || sudo="sudo -n"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y libopenblas-dev liblapack-dev \
    librandom123-dev >"$work/apt.log" 2>&1 ||
    echo "(not installed: the library column stays empty)"
fi

echo "== build ($build)"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSUBSYSTEMS=goe_model \
  -DBUILD_TESTING=OFF >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$build" --target goe_pout goe_pout_reference goe_solver_timing ensemble_timing \
  large_width_limit -j2 >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
fast=$build/bin/goe_pout
reference=$build/bench/goe_pout_reference
timing=$build/bench/goe_solver_timing

echo "== machine"
model=$(awk -F': *' '/^model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null || true)
echo "cpu: ${model:-unknown}, $(getconf _NPROCESSORS_ONLN) cores;" \
  "threads of the fast run: ${OMP_NUM_THREADS:-all cores}"

# Runs program $2 on deck $3 in directory $1; prints the wall-clock seconds.
timed_run() {
  mkdir -p "$1"
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$1" && "$2" <"$3" >stdout 2>stderr) || { echo "run failed: $2 in $1" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", b - a}'
}

# The deck of the documentation: 100 realisations of order 201 at 101 outer points,
# 71 inner points, rule G; and an order-1000 deck with 3 outer points of 4 realisations.
printf '100 201\n-5. 5. 0.1\n-3.5 3.5 0.1\n0 0 0 1 0 0\n' >"$work/example.deck"
printf '4 1000\n-1. 1. 1.\n-3.5 3.5 0.1\n0 1 0 1 0 0\n' >"$work/order1000.deck"

status=0
printf '\n%-10s %12s %10s %8s  %s\n' deck reference_s best_fast_s ratio files
for deck in example order1000; do
  t_ref=$(timed_run "$work/$deck.ref" "$reference" "$work/$deck.deck")
  same=identical
  t_fast=
  for run in 1 2 3 4 5; do
    t=$(timed_run "$work/$deck.fast$run" "$fast" "$work/$deck.deck")
    t_fast=$(awk -v a="$t_fast" -v b="$t" 'BEGIN {print (a == "" || b < a) ? b : a}')
    for f in fort.13 fort.14 fort.12 stdout; do
      if [ -e "$work/$deck.ref/$f" ] || [ -e "$work/$deck.fast$run/$f" ]; then
        cmp -s "$work/$deck.ref/$f" "$work/$deck.fast$run/$f" || { same="DIFFER ($f)"; status=1; }
      fi
    done
  done
  ratio=$(awk -v a="$t_ref" -v b="$t_fast" 'BEGIN {printf "%.1f", (b > 0 ? a / b : 0)}')
  printf '%-10s %12s %10s %7sx  %s\n' "$deck" "$t_ref" "$t_fast" "$ratio" "$same"
done

# Per realisation on one thread (processor time, best of the rounds): goe_pout's
# kernels and the library route, side by side in one process.
printf '\n%5s %10s %10s %7s   %8s %8s %8s   (ms per realisation, one thread)\n' \
  nn goe_pout library ratio draws reduce ql
"$timing" 201 64 5 || status=1
# 16 realisations at nn = 1000: one full set of QL lanes, as any deck with nstep >= 16
# gives; fewer would leave lanes idle and charge goe_pout for them.
"$timing" 1000 16 2 || status=1

# The ensemble engine (goe_pout --engine ensemble: the same ensemble, no matrix, double
# precision) per realisation on one thread at nn = 201, 1000 and 10^4, where neither of
# the routes above goes (nn <= 1000; the library route at 10^4 takes over a minute).
printf '\nensemble engine (ms per realisation, one thread, processor time):\n'
"$build/bin/ensemble_timing" 201 1000 10000 || status=1

# The ensemble engine's unbiased mode on the example mesh, end to end: nn raised per
# outer point until the bias of log10<P> is estimated below 0.005 dex at every cell the
# large-spreading-width limit cannot take, at most 32000, where that is met everywhere
# (examples/example_unbiased.toml stops at 4000, a quicker study). Wall and processor
# time (user + sys, all threads), the cells the limit takes, then for x >= 3
# (Gamma_down >> D, where the limit holds) the cells within max(3 standard errors,
# 0.005 dex) of that limit.
printf '\nensemble engine, unbiased example mesh (--bias-target 0.005 --max-nn 32000; threads: %s):\n' \
  "${OMP_NUM_THREADS:-all cores}"
unbiased=$work/unbiased
mkdir -p "$unbiased"
TIMEFORMAT='%R %U %S'
if times=$({ time (cd "$unbiased" && "$fast" --engine ensemble --bias-target 0.005 \
  --max-nn 32000 --standard-error sem.txt --orders orders.txt <"$work/example.deck" \
  >stdout 2>stderr); } 2>&1); then
  read -r wall user sys <<<"$times"
  awk -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN {printf "wall %.1f s, processor %.1f s (user + sys)\n", w, u + s}'
  # (the orders file gives a point whose cells take the limit the order 2147483647)
  awk '$2 == 2147483647 {limit++; next} {n[$2]++; if ($2 + 0 > m + 0) m = $2}
    END {printf "outer points: %d; %d with cells from the limit; the largest order drawn %d (%d points)\n", NR, limit, m, n[m]}' \
    "$unbiased/orders.txt"
  # Where the limit's error is below the target, it takes the cells the order drawn does
  # not serve; the rest stay sampled, short of the target where the order passes 32000.
  awk '/take the large-spreading-width limit/ {rows++; cells += $6} /is not reached/ {short++}
    END {printf "cells from the large-spreading-width limit: %d (in %d outer points); outer points short of the target: %d\n", cells, rows, short}' \
    "$unbiased/stderr"
  python3 "$repo/bench/large_width_check.py" --table "$unbiased/fort.13" \
    --standard-error "$unbiased/sem.txt" --deck "$work/example.deck" \
    --limit-program "$build/bench/large_width_limit" --orders "$unbiased/orders.txt" ||
    status=1
else
  echo "run failed: $fast --engine ensemble --bias-target 0.005 in $unbiased:" >&2
  tail -n 5 "$unbiased/stderr" >&2 || true
  status=1
fi
exit $status
