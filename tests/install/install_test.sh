#!/usr/bin/env bash
# Installs the build into a temporary prefix, as an administrator would, and checks:
#   - <prefix>/bin holds the eleven programs, sd_study and sd_decayout_example, nothing else (no
#     test program, no copy of a program made for the tests, no bench reference);
#   - examples, documents and cluster samples where the README says; the study tool as its
#     command in bin/, its package sdstudy/ and the build's program list in the data directory;
#   - no installed file names the source tree (the programs must not find anything there);
#   - goe_pout on a tiny deck and width_params_tb151a on small tables, run from the prefix
#     in a directory of their own, exit 0 and write their tables;
#   - the example chain runs from the prefix after the prefix has been moved (nothing is
#     found through the install path compiled in or the source tree);
#   - the environment module, where it is installed, loads after the move and puts sd_study
#     on PATH (with Environment Modules or Lmod installed; otherwise said and left out);
#   - sd_decayout_example --help prints its usage and runs nothing.
#   install_test.sh <cmake> <build dir> <source dir> <GOE_TABLE_PATH> <SANITIZE> <programs>
# <programs>: the build's list of programs, comma-separated.
set -u
cmake=$1 build=$2 source=$3 goe_table_path=$4 sanitize=$5 programs=$6
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME=$tmp/xdg  # the GOE cache of these runs, never the user's
failures=0 passes=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAIL: $name"
    failures=$((failures + 1))
  fi
}
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
  exit
}

prefix=$tmp/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  echo "FAIL: cmake --install"; cat "$tmp/install.log"; failures=1; finish
fi

# ---- layout ---------------------------------------------------------------------------
expected_bin=$(echo "$programs,sd_decayout_example,sd_study" | tr ',' '\n' | LC_ALL=C sort)
bin_listing=$(ls "$prefix/bin" | tr '\n' ' ')
check "bin holds the eleven programs, sd_study and sd_decayout_example only (has: $bin_listing)" \
  test "$(LC_ALL=C ls "$prefix/bin")" = "$expected_bin"
# Anything executable outside bin/ is a program that landed in the wrong place.
stray=$(find "$prefix" -type f -perm -u+x ! -path "$prefix/bin/*" \
  ! -path "$prefix/share/sd_decayout/run_example.sh")
check "no executable outside bin/ but run_example.sh ($stray)" test -z "$stray"
version=$(sed -n 's/^project(sd_decayout VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for f in share/sd_decayout/examples/goe_pb196.deck share/sd_decayout/examples/tb151d_action.act \
  share/sd_decayout/examples/pb196a.total share/doc/sd-decayout/README.md \
  share/doc/sd-decayout/CHANGELOG.md share/doc/sd-decayout/copyright \
  share/doc/sd-decayout/docs/engines.md \
  share/sd_decayout/cluster/goe_pout.slurm share/sd_decayout/cluster/sd_decayout.modulefile \
  "share/sd_decayout/modulefiles/sd_decayout/$version" share/sd_decayout/run_example.sh \
  share/sd_decayout/sdstudy/cli.py share/sd_decayout/sdstudy/chain.py; do
  check "installed $f" test -s "$prefix/$f"
done
# Documents under the package's name (sd-decayout), none under the project's.
check "no share/doc/sd_decayout" test ! -e "$prefix/share/doc/sd_decayout"
check "copyright: machine-readable, with its Files paragraph" \
  grep -q -x "Files: \*" "$prefix/share/doc/sd-decayout/copyright"
module=$prefix/share/sd_decayout/modulefiles/sd_decayout/$version
check "module file: configured (no @ left), version $version" \
  test -z "$(grep -n '@[A-Z_]*@' "$module")" -a -n "$(grep -x "set version $version" "$module")"
# goe_pout's MPI: loaded by the module, or the module says why there is none to load.
check "module file: loads the MPI of goe_pout or says why not" \
  grep -q -E '^module load |no MPI module to load|no module to load' "$module"
# The study tool: the command in bin/, its package and the build's program list in the data
# directory (one directory, no compiled leftovers).
check "sd_programs.txt lists the programs of the build" \
  test "$(cat "$prefix/share/sd_decayout/sd_programs.txt" 2>/dev/null)" = "$(echo "$programs" | tr ',' '\n')"
check "the study tool's package holds Python sources only" \
  test -z "$(find "$prefix/share/sd_decayout/sdstudy" ! -name '*.py' ! -path "$prefix/share/sd_decayout/sdstudy")"

# ---- nothing found through the source tree ---------------------------------------------
# A sanitizer build carries source file names for its reports; the GOE table path is a
# build-time setting of its own and may lie anywhere.
if [ "$sanitize" != ON ]; then
  for f in "$prefix"/bin/* "$prefix"/share/sd_decayout/run_example.sh \
    "$prefix"/share/sd_decayout/sdstudy/*.py; do
    hits=$(strings "$f" | grep -F "$source" | grep -v -x -F "$goe_table_path")
    check "$(basename "$f") names no path in the source tree ($hits)" test -z "$hits"
  done
fi

# ---- programs from the prefix ------------------------------------------------------------
mv "$prefix" "$tmp/moved" && prefix=$tmp/moved
run=$tmp/run
mkdir -p "$run"
printf '2 3\n-1.0 1.0 1.0\n-1.0 1.0 1.0\n0 0 0 1 0 0\n' >"$run/deck"
(cd "$run" && "$prefix/bin/goe_pout" <deck >goe.out 2>goe.err)
status=$?
check "goe_pout exits 0 (status $status; $(cat "$run/goe.err"))" test $status -eq 0
# The table: the two mesh lines, then per outer point x = -1, 0, 1 the line "x 10^x" and
# its three inner values, each log10 of a mean probability (at most 0).
check "fort.14 written" test -s "$run/fort.14"
check "fort.13: mesh lines and outer points -1, 0, 1" test "$(awk 'NR <= 2 || NR % 2 == 1' "$run/fort.13" | tr -s ' ')" = \
  "$(printf ' -1.00000 1.00000 1.00000\n -1.00000 1.00000 1.00000\n -1.00000 0.10000E+00\n 0.00000 0.10000E+01\n 1.00000 0.10000E+02')"
check "fort.13: three values per outer point, none above 0" \
  awk 'NR > 2 && NR % 2 == 0 { if (NF != 3) exit 1; for (k = 1; k <= 3; k++) if ($k > 0) exit 1; n++ }
       END { exit n != 3 }' "$run/fort.13"

# width_params_tb151a on one spin (10) over 26 excitation energies: Gamma_N = Gamma_S,
# rho_ND = 10, rho_SD = 1, action 0 at 0 MeV, so at exc 0 Gamma_N/Gamma_S = 1 and
# Gamma_T rho_ND = 10 / (2 pi) / (1 + e^0) = 0.795775, log10 = -0.099210.
for exc in $(seq 0 200 5000); do
  echo " 10.000000  $exc  0.5000000000  0.5000000000  1.0000000000  1.000000  10.000000  1.000000"
done >"$run/tb151_confa_EMwidth_zerofixed"
printf '0.0  10.5  0.0\n0.2  10.5  0.5\n5.0  10.5  1.0\n' >"$run/tb151a_action.act"
(cd "$run" && "$prefix/bin/width_params_tb151a" >width.out 2>width.err)
status=$?
check "width_params_tb151a exits 0 (status $status; $(cat "$run/width.err"))" test $status -eq 0
check "wiedenmuller_confa_zerofixed.txt: header and 26 rows" \
  test "$(wc -l <"$run/wiedenmuller_confa_zerofixed.txt" 2>/dev/null)" = 27
check "ratios_confa_zerofixed.txt at exc 0: 1, 0.795775, 0, -0.099210" \
  test "$(awk '$1 == "0" { print $2, $3, $4, $5, $6 }' "$run/ratios_confa_zerofixed.txt" 2>/dev/null)" = \
  "10 1.000000 0.795775 0.000000 -0.099210"

# ---- the example chain from the prefix --------------------------------------------------
# Reduced decks; decayout_pb196a and decayout_pb196b are given the run's GOE table through
# the environment (their build-time path is never written).
chain=$tmp/chain
mkdir -p "$chain"
(cd "$chain" && EXAMPLE_QUICK=1 "$prefix/bin/sd_decayout_example" >chain.out 2>chain.err)
status=$?
check "sd_decayout_example exits 0 (status $status; $(tail -n 5 "$chain/chain.err"))" test $status -eq 0
[ $status -eq 0 ] || tail -n 20 "$chain/chain.out"
run_dir=$(ls -d "$chain"/sd_decayout_example/example_quick-* 2>/dev/null | head -n 1)
for f in work/pouta_11.table work/pb196d_cr1_cm2.dat work/pout_GOE_plot_fig2_confd_newf.txt \
  work/ratios_confa_zerofixed.txt goe_pb196/fort.13 tb151_convert/new_151tb_d.act \
  manifest.json config.toml; do
  check "chain wrote $f" test -s "$run_dir/$f"
done
check "chain says it ran the installed programs" grep -q -F "programs from $prefix/bin (nothing built)" "$chain/chain.out"
check "the build-time GOE table path was not written" test ! -e "$goe_table_path"
# sd_study init from the prefix: a config and the installed example inputs.
(cd "$chain" && "$prefix/bin/sd_study" init mystudy >init.out 2>&1)
check "sd_study init writes a config and the inputs ($(cat "$chain/init.out"))" \
  test -s "$chain/mystudy/study.toml" -a -s "$chain/mystudy/inputs/goe_pb196.deck"
check "sd_study --version from the prefix says the project's version" \
  grep -q -x "sd_study [0-9][0-9.]*" <("$prefix/bin/sd_study" --version 2>&1)
check "the chain's manifest has the versions of every program of the list" \
  test "$(python3 -c 'import json, sys; print(",".join(sorted(json.load(open(sys.argv[1]))["program_versions"])))' \
    "$run_dir/manifest.json" 2>/dev/null)" = "$(echo "$programs" | tr ',' '\n' | LC_ALL=C sort | paste -sd,)"
check "init prints the next command as typed ($(tail -n 1 "$chain/init.out"))" \
  test "$(tail -n 1 "$chain/init.out")" = "next: $prefix/bin/sd_study run mystudy/study.toml"
(cd "$chain" && PATH=$prefix/bin:$PATH sd_study init second >init2.out 2>&1)
check "init names sd_study alone when PATH finds it ($(tail -n 1 "$chain/init2.out"))" \
  test "$(tail -n 1 "$chain/init2.out")" = "next: sd_study run second/study.toml"

# sd_decayout_example --help: its usage, status 0, nothing run or made.
help_dir=$tmp/help
mkdir -p "$help_dir"
(cd "$help_dir" && "$prefix/bin/sd_decayout_example" --help >help.out 2>&1)
status=$?
check "sd_decayout_example --help exits 0 (status $status)" test $status -eq 0
check "sd_decayout_example --help prints its usage" \
  grep -q "^Usage: sd_decayout_example \[--no-cache | --cache DIR\]" "$help_dir/help.out"
(cd "$help_dir" && "$prefix/bin/sd_decayout_example" --frobnicate >wrong.out 2>&1)
status=$?
check "sd_decayout_example --frobnicate: a usage error, status 2 (status $status)" test $status -eq 2
check "an unknown argument is named ($(cat "$help_dir/wrong.out"))" \
  grep -q -x "sd_decayout_example: unknown argument '--frobnicate' (see --help)" "$help_dir/wrong.out"
check "sd_decayout_example --help and a wrong argument run nothing ($(ls "$help_dir" | tr '\n' ' '))" \
  test "$(ls "$help_dir" | tr '\n' ' ')" = "help.out wrong.out "

# ---- the environment module from the moved prefix ---------------------------------------
module_init=""
for f in /usr/share/modules/init/bash /usr/share/lmod/lmod/init/bash; do
  [ -f "$f" ] && { module_init=$f; break; }
done
if [ -n "$module_init" ]; then
  loaded=$(env -i HOME="$HOME" PATH=/usr/bin:/bin bash -c "source '$module_init' &&
    module use '$prefix/share/sd_decayout/modulefiles' && module load sd_decayout &&
    command -v sd_study && echo \"\$SD_DECAYOUT_EXAMPLES\"" 2>&1)
  check "module load sd_decayout: sd_study and the examples of the moved prefix ($loaded)" \
    test "$loaded" = "$(printf '%s\n%s' "$prefix/bin/sd_study" "$prefix/share/sd_decayout/examples")"
  help=$(env -i HOME="$HOME" PATH=/usr/bin:/bin bash -c "source '$module_init' &&
    module use '$prefix/share/sd_decayout/modulefiles' && module help sd_decayout" 2>&1)
  check "module help sd_decayout names sd_study init and run" \
    grep -q "sd_study run DIR/study.toml" <<<"$help"
else
  echo "note: neither Environment Modules nor Lmod is installed: the module is not loaded" \
    "(apt-get install environment-modules)"
fi
check "nothing written into the prefix (no __pycache__)" test -z "$(find "$prefix" -name __pycache__)"
check "no build tree made" test -z "$(find "$chain" "$prefix" -name CMakeCache.txt)"
finish
