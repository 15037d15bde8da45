#!/usr/bin/env bash
# Runs the whole decay-out chain on the bundled example data (examples/): builds the
# programs, runs the four EM-width programs, the GOE model on the 196Pb and 151Tb decks,
# the 151Tb action table converter, hands each table over under the name its reader opens,
# runs the five evaluators and draws the plots. Everything goes into a fresh directory
# output/<date-time>/ inside the repository; nothing is written outside it.
#
# Environment (all optional):
#   EXAMPLE_QUICK=1             reduced GOE decks (few small matrices): the chain in seconds
#   EXAMPLE_OUTPUT_ROOT=DIR     where the run directory and the GOE table go (default output/)
#   EXAMPLE_BUILD_DIR=DIR       build directory (default build-example/)
#   EXAMPLE_PREBUILT_BIN=DIR    take the programs from DIR; only the two evaluators that read
#                               the GOE table from a compiled-in path are built here
#   EXAMPLE_NO_INSTALL=1        never call apt-get (plots are skipped without gnuplot)
#   EXAMPLE_INPUT_DIR=DIR       take the inputs (same names as in examples/) from DIR
#   EXAMPLE_BIN_DIR=DIR         run installed programs from DIR (e.g. /usr/bin): nothing is
#                               built, no source tree, compiler or apt-get is needed (the
#                               installed command sd_decayout_example sets this, the inputs
#                               and the output root). decayout_pb196a and decayout_pb196b
#                               read the GOE table at the path fixed when they were built;
#                               they run only when EXAMPLE_GOE_TABLE_PATH names that path,
#                               else they are skipped, and with them the plots
#   EXAMPLE_GOE_TABLE_PATH=FILE with EXAMPLE_BIN_DIR: the GOE_TABLE_PATH of the installed
#                               decayout_pb196a and decayout_pb196b; the chain writes the
#                               196Pb GOE table there (replacing that file) and runs them
set -uo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
EXAMPLES=${EXAMPLE_INPUT_DIR:-$REPO/examples}
QUICK=${EXAMPLE_QUICK:-0}
OUT_ROOT=${EXAMPLE_OUTPUT_ROOT:-$REPO/output}
BUILD=${EXAMPLE_BUILD_DIR:-$REPO/build-example}
PREBUILT=${EXAMPLE_PREBUILT_BIN:-}
NO_INSTALL=${EXAMPLE_NO_INSTALL:-0}
BIN_DIR=${EXAMPLE_BIN_DIR:-}

mkdir -p "$OUT_ROOT" && OUT_ROOT=$(cd "$OUT_ROOT" && pwd) || { echo "cannot create $OUT_ROOT" >&2; exit 1; }

# decayout_pb196a and decayout_pb196b read the GOE table from a path fixed at build time:
# the chain puts the table of the current run there.
GOE_PATH=$OUT_ROOT/p.out
RUN_PB196AB=1
if [ -n "$BIN_DIR" ]; then
  # Installed programs: their path is whatever they were built with; only the caller
  # knows it (and whether the file there may be replaced).
  GOE_PATH=${EXAMPLE_GOE_TABLE_PATH:-}
  [ -n "$GOE_PATH" ] || RUN_PB196AB=0
  case $GOE_PATH in
    "" | /*) ;;
    *) echo "EXAMPLE_GOE_TABLE_PATH must be an absolute path: $GOE_PATH" >&2; exit 1 ;;
  esac
elif [ ! -f "$REPO/CMakeLists.txt" ]; then
  echo "$REPO is not the source tree: set EXAMPLE_BIN_DIR to run installed programs" \
    "(or run sd_decayout_example)" >&2
  exit 1
fi

T_START=$(date +%s%N)
now() { date +%s%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# ---- tools ------------------------------------------------------------------------------
missing=()
if [ -n "$BIN_DIR" ]; then
  NO_INSTALL=1   # installed programs: nothing to build, and no root on a cluster
else
  command -v cmake >/dev/null || missing+=(cmake)
  command -v g++ >/dev/null || missing+=(g++)
  command -v make >/dev/null || missing+=(make)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
fi
if [ ${#missing[@]} -gt 0 ] && [ "$NO_INSTALL" != 1 ]; then
  echo "installing ${missing[*]} (apt-get)"
  sudo=""
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo=sudo
  $sudo apt-get update -qq >/dev/null && $sudo apt-get install -y -qq "${missing[@]}" >/dev/null ||
    echo "warning: apt-get could not install ${missing[*]}" >&2
fi
if [ -z "$BIN_DIR" ]; then
  command -v cmake >/dev/null && command -v g++ >/dev/null || fail "cmake and g++ are needed"
fi
HAVE_GNUPLOT=0
command -v gnuplot >/dev/null && HAVE_GNUPLOT=1

# ---- run directory ----------------------------------------------------------------------
stamp=$(date +%Y%m%d-%H%M%S)
[ "$QUICK" = 1 ] && stamp=$stamp-quick
RUN=$OUT_ROOT/$stamp
n=1
while [ -e "$RUN" ]; do RUN=$OUT_ROOT/$stamp-$n; n=$((n + 1)); done
WORK=$RUN/work            # working directory of the EM-width programs and the evaluators;
                          # its parent ($RUN) holds the tables read as "../<name>"
LOGS=$RUN/logs
mkdir -p "$WORK" "$LOGS" "$RUN/goe_pb196" "$RUN/goe_tb151" "$RUN/tb151_convert" ||
  fail "cannot create $RUN"
echo "run directory: $RUN"

# One line per step: its name and time. A step fails when its command fails, when a file
# it must write is missing or empty, or when a program printed one of the messages that
# end a program on bad input.
LAST_OUT=""
LAST_ERR=""
report_failure() {
  local name=$1 why=$2
  printf '%-58s FAILED (%s)\n' "$name" "$why"
  for f in "$LAST_ERR" "$LAST_OUT"; do
    if [ -n "$f" ] && [ -s "$f" ]; then
      echo "---- last lines of $f"
      tail -n 15 "$f"
    fi
  done
  exit 1
}

# step NAME DIR STDIN OUTPUTS -- COMMAND...
step() {
  local name=$1 dir=$2 input=$3 outputs=$4
  shift 5
  local t0 log rc
  t0=$(now)
  log=$LOGS/$(echo "$name" | tr -c 'A-Za-z0-9_.\n-' '_')
  LAST_OUT=$log.out
  LAST_ERR=$log.err
  (cd "$dir" && "$@" <"$input" >"$LAST_OUT" 2>"$LAST_ERR")
  rc=$?
  [ $rc -eq 0 ] || report_failure "$name" "exit status $rc"
  if grep -l -E 'Unable to find file|Wrong format table|Something wrong in|level density is null|exceeds the limit' \
      "$LAST_OUT" "$LAST_ERR" >/dev/null 2>&1; then
    report_failure "$name" "error message"
  fi
  local f
  for f in $outputs; do
    [ -s "$dir/$f" ] || report_failure "$name" "no $f"
  done
  printf '%-58s %7s s\n' "$name" "$(seconds_since "$t0")"
}

# A step of plain file handling (no program): NAME -- COMMAND...
shell_step() {
  local name=$1
  shift 2
  local t0
  t0=$(now)
  LAST_OUT=""
  LAST_ERR=$LOGS/shell.err
  "$@" 2>"$LAST_ERR" || report_failure "$name" "command failed"
  printf '%-58s %7s s\n' "$name" "$(seconds_since "$t0")"
}

# ---- build ------------------------------------------------------------------------------
PROGRAMS=(emwidth_pb196a emwidth_pb196d_sd24 emwidth_pb196d_den10 emwidth_tb151c goe_pout
  spin_shift_tb151 decayout_pb196a decayout_pb196b decayout_pb196d decayout_curve_tb151b
  width_params_tb151a)
build() {
  local subsystems="emwidth;goe_model;decayout;spin_shift" targets=("${PROGRAMS[@]}")
  if [ -n "$PREBUILT" ]; then
    subsystems="decayout"
    targets=(decayout_pb196a decayout_pb196b)
  fi
  cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSUBSYSTEMS="$subsystems" -DGOE_TABLE_PATH="$GOE_PATH" >"$LOGS/build.out" 2>&1 &&
    cmake --build "$BUILD" -j2 --target "${targets[@]}" >>"$LOGS/build.out" 2>&1
}
if [ -n "$BIN_DIR" ]; then
  echo "programs from $BIN_DIR (nothing built)"
else
  LAST_ERR=$LOGS/build.out
  t0=$(now)
  build || report_failure "build (cmake, $BUILD)" "see $LOGS/build.out"
  printf '%-58s %7s s\n' "build (cmake, $(basename "$BUILD"))" "$(seconds_since "$t0")"
fi

bin() {
  [ -n "$BIN_DIR" ] && { echo "$BIN_DIR/$1"; return; }
  case $1 in
    decayout_pb196a | decayout_pb196b) echo "$BUILD/bin/$1" ;;
    *) if [ -n "$PREBUILT" ]; then echo "$PREBUILT/$1"; else echo "$BUILD/bin/$1"; fi ;;
  esac
}
for p in "${PROGRAMS[@]}"; do
  if [ -n "$BIN_DIR" ]; then
    [ -x "$(bin "$p")" ] || fail "program $(bin "$p") not installed"
  else
    [ -x "$(bin "$p")" ] || fail "program $(bin "$p") not built"
  fi
done
if [ "$RUN_PB196AB" = 0 ]; then
  echo "decayout_pb196a and decayout_pb196b will be skipped: they read the GOE table at the" \
    "path fixed when they were built (${EXAMPLE_PROGRAMS_GOE_TABLE_PATH:-GOE_TABLE_PATH});" \
    "set EXAMPLE_GOE_TABLE_PATH to that path to have the chain write the table there"
fi

# ---- inputs -----------------------------------------------------------------------------
copy_inputs() {
  # read from the parent directory of the working directory
  cp "$EXAMPLES"/pb196d.total "$EXAMPLES"/pb196a_action.act "$EXAMPLES"/pb196b_action.act "$RUN"/ &&
    cp "$EXAMPLES"/pb196a.total "$EXAMPLES"/pb196d_min24.total "$EXAMPLES"/tb151c.total \
      "$EXAMPLES"/pb196d_action.act "$WORK"/ &&
    cp "$EXAMPLES"/tb151[abcd]_action.act "$RUN/tb151_convert"/
}
shell_step "copy example inputs" -- copy_inputs

if [ "$QUICK" = 1 ]; then
  DECK_PB=$EXAMPLES/goe_pb196_quick.deck
  DECK_TB=$EXAMPLES/goe_tb151_quick.deck
else
  DECK_PB=$EXAMPLES/goe_pb196.deck
  DECK_TB=$EXAMPLES/goe_tb151.deck
fi

# ---- EM widths and level densities ------------------------------------------------------
step "emwidth_pb196a" "$WORK" /dev/null "pb196_confa_EMwidth_check check_minima_confa" -- "$(bin emwidth_pb196a)"
step "emwidth_pb196d_sd24" "$WORK" /dev/null "pb196_confd_min24_EMwidth" -- "$(bin emwidth_pb196d_sd24)"
step "emwidth_pb196d_den10 (reads ../pb196d.total)" "$WORK" /dev/null "pb196_confd_newa_EMwidth" -- "$(bin emwidth_pb196d_den10)"
step "emwidth_tb151c" "$WORK" /dev/null "tb151_confc_EMwidth" -- "$(bin emwidth_tb151c)"

# ---- GOE tables -------------------------------------------------------------------------
step "goe_pout < $(basename "$DECK_TB")" "$RUN/goe_tb151" "$DECK_TB" "fort.13 fort.14" -- "$(bin goe_pout)"
step "goe_pout < $(basename "$DECK_PB")" "$RUN/goe_pb196" "$DECK_PB" "fort.13 fort.14" -- "$(bin goe_pout)"

# ---- 151Tb action tables onto half-integer spins ----------------------------------------
step "spin_shift_tb151" "$RUN/tb151_convert" /dev/null \
  "new_151tb_a.act new_151tb_b.act new_151tb_c.act new_151tb_d.act" -- "$(bin spin_shift_tb151)"

# ---- hand the tables over under the names their readers open ----------------------------
hand_over_emwidth() {
  cd "$WORK" &&
    cp pb196_confa_EMwidth_check pb196_confa_EMwidth &&
    cp pb196_confa_EMwidth_check pb196_confb_EMwidth &&
    cp pb196_confd_newa_EMwidth pb196_confd_EMwidth &&
    cp tb151_confc_EMwidth tb151_confa_EMwidth_zerofixed &&
    cp tb151_confc_EMwidth tb151_confb_EMwidth_zerofixed
}
hand_over_goe() {
  if [ "$RUN_PB196AB" = 1 ]; then
    mkdir -p "$(dirname "$GOE_PATH")" && cp "$RUN/goe_pb196/fort.13" "$GOE_PATH" || return 1
  fi
  cp "$RUN/goe_pb196/fort.13" "$WORK/p_pb196.out" &&
    cp "$RUN/goe_tb151/fort.13" "$WORK/p_tb151.out"
}
# The converter ends some lines of its tables with a newline and a blank; a blank after
# the last newline would read as a blank line, which the readers reject.
hand_over_actions() {
  local c
  for c in a b; do
    sed -e '/^[[:space:]]*$/d' "$RUN/tb151_convert/new_151tb_$c.act" >"$WORK/tb151${c}_action.act" || return 1
  done
}
shell_step "EMwidth tables -> the names the evaluators read" -- hand_over_emwidth
if [ -z "$BIN_DIR" ]; then
  shell_step "GOE tables -> $(basename "$OUT_ROOT")/p.out, work/p_tb151.out" -- hand_over_goe
elif [ "$RUN_PB196AB" = 1 ]; then
  shell_step "GOE tables -> $GOE_PATH, work/p_tb151.out" -- hand_over_goe
else
  shell_step "GOE tables -> work/p_pb196.out, work/p_tb151.out" -- hand_over_goe
fi
shell_step "new_151tb_{a,b}.act -> work/tb151{a,b}_action.act" -- hand_over_actions

# ---- evaluators -------------------------------------------------------------------------
if [ "$RUN_PB196AB" = 1 ]; then
  step "decayout_pb196a" "$WORK" /dev/null "pouta_11.table pout_GOE_confa_allinfo_newcalc_11" -- "$(bin decayout_pb196a)"
  step "decayout_pb196b" "$WORK" /dev/null "poutb_11.table pout_GOE_confb_allinfo_newcalc_11" -- "$(bin decayout_pb196b)"
else
  printf '%-58s %9s\n' "decayout_pb196a, decayout_pb196b" "skipped"
fi
step "decayout_pb196d" "$WORK" /dev/null "pb196d_cr1_cm2.dat" -- "$(bin decayout_pb196d)"
step "decayout_curve_tb151b" "$WORK" /dev/null "pout_GOE_plot_fig2_confd_newf.txt" -- "$(bin decayout_curve_tb151b)"
step "width_params_tb151a" "$WORK" /dev/null "wiedenmuller_confa_zerofixed.txt ratios_confa_zerofixed.txt" -- "$(bin width_params_tb151a)"

# ---- plots ------------------------------------------------------------------------------
# Three PNG files in the run directory; the data gnuplot reads are written to plots/.
make_plots() {
  local P=$RUN/plots
  mkdir -p "$P" || return 1
  # Decay-out tables: keep the computed rows (the filler rows carry " 0.00000  " with five
  # decimals) and put the spin first: configuration a labels a row with its spin,
  # b and d with spin - 1.
  awk '!/ 0\.00000  /' "$WORK/pouta_11.table" >"$P/pout_a.dat" &&
    awk '!/ 0\.00000  / { $1 = $1 + 1; print }' "$WORK/poutb_11.table" >"$P/pout_b.dat" &&
    awk '!/ 0\.00000  / { $1 = $1 + 1; print }' "$WORK/pb196d_cr1_cm2.dat" >"$P/pout_d.dat" || return 1
  # GOE table -> "x y log10<P>" rows, one blank line after each outer mesh point.
  awk 'NR == 1 { next }
       NR == 2 { sf_low = $1; sf_step = $3; next }
       NF == 2 { if (n++) print ""; x = $1; j = 0; next }
       { for (k = 1; k <= NF; k++) { printf "%s %.5f %s\n", x, sf_low + j * sf_step, $k; j++ } }' \
    "$RUN/goe_pb196/fort.13" >"$P/goe_map.dat" || return 1
  # The curve file holds 1000 rows whatever the mesh; keep those of the 151Tb mesh.
  local ff_high
  ff_high=$(awk 'NR == 2 { print $2 }' "$DECK_TB")
  awk -v hi="$ff_high" 'NR > 1 && $1 <= hi + 1e-6 { print $1, $2, 10 ^ $2 }' \
    "$WORK/pout_GOE_plot_fig2_confd_newf.txt" >"$P/tb151_curve.dat" || return 1
  cp "$WORK/pout_GOE_confa_allinfo_newcalc_11" "$P/pb196a_cells.dat" || return 1

  # fontconfig keeps its cache under XDG_CACHE_HOME: keep it inside the run directory.
  XDG_CACHE_HOME=$P/.cache gnuplot <<EOF
set terminal pngcairo noenhanced size 1500,520 font "sans,11"
set output "$RUN/pout_vs_spin_pb196.png"
set multiplot layout 1,3 title "196Pb: decay-out probability of the SD band against spin, for several excitation energies E above the SD yrast line"
set xlabel "spin I (hbar)"
set ylabel "decay-out probability P_out"
set xrange [0:62]
set yrange [0:1.2]
set ytics 0, 0.2, 1
set grid
set key top center horizontal maxrows 1 samplen 1 width 1 font ",9" box opaque
set title "configuration a (GOE table)"
plot for [e=0:4] "$P/pout_a.dat" using 1:(column(2 + 5*e)) with linespoints pt 7 ps 0.6 title sprintf("E=%d MeV", e)
set title "configuration b (GOE table)"
plot for [e=0:4] "$P/pout_b.dat" using 1:(column(2 + 5*e)) with linespoints pt 7 ps 0.6 title sprintf("E=%d MeV", e)
set title "configuration d (closed formula, mass factor 2)"
plot for [e=0:4] "$P/pout_d.dat" using 1:(column(2 + 5*e)) with linespoints pt 7 ps 0.6 title sprintf("E=%d MeV", e)
unset multiplot

reset
set terminal pngcairo noenhanced size 900,700 font "sans,11"
set output "$RUN/goe_table_pb196.png"
set title "GOE model: log10 of the mean decay-out probability\n(points: the 196Pb configuration a cells inside the mesh)"
set xlabel "log10(Gamma_down / D)   (evaluators: log10(Gamma_T * rho_ND))"
set ylabel "log10(Gamma_S / Gamma_N)"
set cblabel "log10 <P_out>"
set autoscale
set xrange [-5:5]
set yrange [-3.5:3.5]
set grid front
set palette rgbformulae 33,13,10
set key bottom left box opaque
plot "$P/goe_map.dat" using 1:2:3 with image notitle, \
     "$P/pb196a_cells.dat" using 3:4 with points pt 6 ps 0.8 lc rgb "black" title "196Pb a: (x, y) of a cell"

reset
set terminal pngcairo noenhanced size 900,600 font "sans,11"
set output "$RUN/decayout_curve_tb151.png"
set title "151Tb: decay-out probability along the GOE table at log10(Gamma_S / Gamma_N) = 0.3"
set xlabel "log10(Gamma_down / D) = log10(Gamma_T * rho_ND)"
set ylabel "decay-out probability P_out"
set autoscale
set logscale y
set yrange [*:1.5]
set key bottom right box opaque
plot "$P/tb151_curve.dat" using 1:3 with linespoints pt 7 ps 0.6 title "mean of the GOE realisations"
EOF
}
if [ "$HAVE_GNUPLOT" = 1 ] && [ "$RUN_PB196AB" = 0 ]; then
  echo "plots skipped: the 196Pb plots need decayout_pb196a and decayout_pb196b"
elif [ "$HAVE_GNUPLOT" = 1 ]; then
  t0=$(now)
  LAST_OUT=""
  LAST_ERR=$LOGS/plots.err
  make_plots 2>"$LAST_ERR" >"$LOGS/plots.out" ||
    report_failure "plots (gnuplot)" "see $LAST_ERR"
  printf '%-58s %7s s\n' "plots (gnuplot)" "$(seconds_since "$t0")"
else
  echo "gnuplot not found: plots skipped"
fi

# ---- results ----------------------------------------------------------------------------
echo
echo "chain finished in $(seconds_since "$T_START") s; results in $RUN:"
(
  cd "$RUN" &&
    for f in work/pouta_11.table work/poutb_11.table work/pb196d_cr1_cm2.dat \
      work/pout_GOE_confa_allinfo_newcalc_11 work/pout_GOE_confb_allinfo_newcalc_11 \
      work/pout_GOE_plot_fig2_confd_newf.txt work/wiedenmuller_confa_zerofixed.txt \
      work/ratios_confa_zerofixed.txt work/pb196_confa_EMwidth_check work/check_minima_confa \
      work/pb196_confd_min24_EMwidth work/pb196_confd_newa_EMwidth work/tb151_confc_EMwidth \
      goe_pb196/fort.13 goe_pb196/fort.14 goe_tb151/fort.13 goe_tb151/fort.14 \
      tb151_convert/new_151tb_a.act tb151_convert/new_151tb_b.act \
      tb151_convert/new_151tb_c.act tb151_convert/new_151tb_d.act *.png; do
      [ -e "$f" ] && printf '  %-48s %10d bytes\n' "$f" "$(stat -c %s "$f")"
    done
)
exit 0
