#!/usr/bin/env bash
# Runs the whole decay-out chain on the bundled example data (examples/): builds the
# programs and runs the study tool (scripts/sd_study) on the example config
# (examples/example.toml): the four EM-width programs, the GOE model on the 196Pb and 151Tb
# decks, the 151Tb action table converter, the five evaluators, the CSV results and the
# plots. Everything goes into a fresh directory output/example-<date-time>/ inside the
# repository; GOE tables are kept in the user's GOE cache ($XDG_CACHE_HOME/sd_decayout/goe,
# else ~/.cache/sd_decayout/goe), shared with every study of sd_study, and reused while the
# decks and goe_pout stay the same. The build is configured once and then only brought up
# to date (one build pass over the programs): a second run takes seconds.
#
# Options: --help; --no-cache (compute every GOE table); --cache DIR (another GOE cache).
# Environment (all optional):
#   EXAMPLE_QUICK=1             reduced GOE decks (few small matrices): the chain in seconds
#   EXAMPLE_OUTPUT_ROOT=DIR     where the run directories and the GOE cache go (default output/)
#   EXAMPLE_BUILD_DIR=DIR       build directory (default build-example/)
#   EXAMPLE_PREBUILT_BIN=DIR    take the programs from DIR (nothing is built)
#   EXAMPLE_NO_INSTALL=1        never call apt-get (plots are skipped without gnuplot)
#   EXAMPLE_INPUT_DIR=DIR       take the inputs (same names as in examples/) from DIR
#   EXAMPLE_BIN_DIR=DIR         run installed programs from DIR (e.g. /usr/bin): nothing is
#                               built, no source tree, compiler or apt-get is needed (the
#                               installed command sd_decayout_example sets this, the inputs
#                               and the output root)
set -uo pipefail

NAME=${EXAMPLE_COMMAND_NAME:-$(basename "$0")}
usage() {
  cat <<EOT
Usage: $NAME [--no-cache | --cache DIR]

Runs the decay-out chain on the example inputs with the study tool sd_study: the EM-width
programs, the GOE model on the 196Pb and 151Tb decks, the 151Tb action converter, the
evaluators, the CSV results and the plots, in a fresh run directory
<output root>/example-<date-time>/; it ends by listing what it wrote.
EOT
  if [ -z "${EXAMPLE_BIN_DIR:-}" ]; then
    cat <<EOT
From the source tree it first builds the programs (build-example/; configured once, then
brought up to date) and installs what is missing with apt-get (cmake, g++, make, python3,
gnuplot-nox).
EOT
  fi
  cat <<EOT

GOE tables come from the user's GOE cache, shared with every study of sd_study
(\$XDG_CACHE_HOME/sd_decayout/goe, else ~/.cache/sd_decayout/goe), when the deck,
goe_pout and its engine are the same: a second run takes seconds.

Options:
  --help         this text; nothing runs
  --no-cache     compute every GOE table (none taken from a cache, none stored)
  --cache DIR    the GOE cache DIR instead of the user's

Environment (all optional):
  EXAMPLE_QUICK=1           reduced GOE decks (few small matrices): the chain in seconds
  EXAMPLE_OUTPUT_ROOT=DIR   where the run directories go (default: ${DEFAULT_OUTPUT_ROOT})
  EXAMPLE_INPUT_DIR=DIR     take the inputs (same names as the examples) from DIR
  EXAMPLE_NO_INSTALL=1      never call apt-get (plots are skipped without gnuplot)
EOT
  if [ -z "${EXAMPLE_BIN_DIR:-}" ]; then
    cat <<EOT
  EXAMPLE_BUILD_DIR=DIR     build directory (default: build-example/)
  EXAMPLE_PREBUILT_BIN=DIR  take the programs from DIR (nothing is built)
  EXAMPLE_BIN_DIR=DIR       run installed programs from DIR (e.g. /usr/bin): nothing built
EOT
  fi
}

DEFAULT_OUTPUT_ROOT=${EXAMPLE_DEFAULT_OUTPUT_ROOT:-output/ in the source tree}
cache_args=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --no-cache) cache_args=(--no-cache); shift ;;
    --cache)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "$NAME: --cache needs a directory (see --help)" >&2; exit 2; }
      cache_args=(--cache "$2"); shift 2 ;;
    *) echo "$NAME: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

REPO=$(cd "$(dirname "$0")/.." && pwd)
BIN_DIR=${EXAMPLE_BIN_DIR:-}
EXAMPLES=${EXAMPLE_INPUT_DIR:-$REPO/examples}
if [ -n "$BIN_DIR" ]; then
  STUDY=$BIN_DIR/sd_study
else
  STUDY=$REPO/scripts/sd_study
  [ -f "$REPO/CMakeLists.txt" ] || {
    echo "$REPO is not the source tree: set EXAMPLE_BIN_DIR to run installed programs" \
      "(or run sd_decayout_example)" >&2
    exit 1
  }
fi
OUT_ROOT=${EXAMPLE_OUTPUT_ROOT:-$REPO/output}
BUILD=${EXAMPLE_BUILD_DIR:-$REPO/build-example}
PREBUILT=${EXAMPLE_PREBUILT_BIN:-$BIN_DIR}
NO_INSTALL=${EXAMPLE_NO_INSTALL:-0}
# The example config: examples/ of the source tree, or beside this script when installed.
# Its input paths are taken from $EXAMPLES.
CONFIG_DIR=$REPO/examples
[ -f "$CONFIG_DIR/example.toml" ] || CONFIG_DIR=$(cd "$(dirname "$0")" && pwd)/examples
CONFIG=$CONFIG_DIR/example.toml
[ "${EXAMPLE_QUICK:-0}" = 1 ] && CONFIG=$CONFIG_DIR/example_quick.toml

# ---- tools ------------------------------------------------------------------------------
missing=()
[ -n "$PREBUILT" ] || {
  command -v cmake >/dev/null || missing+=(cmake)
  command -v g++ >/dev/null || missing+=(g++)
  command -v make >/dev/null || missing+=(make)
  # counter-based streams of goe_pout's ensemble engine (header-only)
  [ -f /usr/include/Random123/philox.h ] || missing+=(librandom123-dev)
  # Ninja brings a build with nothing to do down to a fraction of a second (make: seconds)
  command -v ninja >/dev/null || missing+=(ninja-build)
}
[ -n "$BIN_DIR" ] && NO_INSTALL=1  # installed programs: no root on a cluster
command -v python3 >/dev/null || missing+=(python3)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
if [ ${#missing[@]} -gt 0 ] && [ "$NO_INSTALL" != 1 ]; then
  echo "installing ${missing[*]} (apt-get)"
  sudo=""
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo=sudo
  $sudo apt-get update -qq >/dev/null && $sudo apt-get install -y -qq "${missing[@]}" >/dev/null ||
    echo "warning: apt-get could not install ${missing[*]}" >&2
fi
command -v python3 >/dev/null || { echo "FAILED: python3 is needed" >&2; exit 1; }

# ---- build ------------------------------------------------------------------------------
if [ -n "$PREBUILT" ]; then
  echo "programs from $PREBUILT (nothing built)"
  PROGRAMS=$PREBUILT
else
  command -v cmake >/dev/null && command -v g++ >/dev/null ||
    { echo "FAILED: cmake and g++ are needed" >&2; exit 1; }
  mkdir -p "$OUT_ROOT" || { echo "cannot create $OUT_ROOT" >&2; exit 1; }
  log=$OUT_ROOT/build-example.log
  t0=$(date +%s%N)
  # Configured once; afterwards the build reconfigures itself when a CMakeLists.txt changed
  # (a build directory made before the target sd_programs existed is configured again).
  # Every program in one build pass (the target sd_programs). A new build directory uses
  # Ninja when it is there (and CMAKE_GENERATOR does not choose another).
  generator=()
  [ ! -f "$BUILD/CMakeCache.txt" ] && [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null &&
    generator=(-G Ninja)
  configure() {
    cmake -S "$REPO" -B "$BUILD" ${generator[@]+"${generator[@]}"} -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_TESTING=OFF -DSUBSYSTEMS="emwidth;goe_model;decayout;spin_shift" >>"$log" 2>&1
  }
  build() { cmake --build "$BUILD" -j2 --target sd_programs >>"$log" 2>&1; }
  : >"$log"
  if [ -f "$BUILD/CMakeCache.txt" ]; then
    build || { configure && build; }
  else
    configure && build
  fi
  if [ $? -ne 0 ]; then
    printf '%-58s FAILED (see %s)\n' "build (cmake, $(basename "$BUILD"))" "$log"
    tail -n 15 "$log"
    exit 1
  fi
  printf '%-58s %7s s\n' "build (cmake, $(basename "$BUILD"))" \
    "$(awk -v a="$t0" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')"
  PROGRAMS=$BUILD/bin
fi

# ---- the study --------------------------------------------------------------------------
exec python3 "$STUDY" run "$CONFIG" --programs "$PROGRAMS" --inputs "$EXAMPLES" \
  --output-root "$OUT_ROOT" ${cache_args[@]+"${cache_args[@]}"}
