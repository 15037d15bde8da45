#!/usr/bin/env bash
# common/write_build_info.cmake on source trees in each state it must tell apart: no git
# checkout (a tarball), a tarball unpacked inside another repository, a clean checkout,
# tracked files changed (staged or not), only untracked files added; and a second run in
# the same state leaves the generated source untouched (no rebuild on every build).
#   write_build_info_test.sh <cmake> <write_build_info.cmake> <build_info.cpp.in>
set -u
cmake=$1 script=$2 template=$3
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0 passes=0

# commit_of DIR: the commit the script records for the source tree DIR.
commit_of() {
  "$cmake" -DSOURCE_DIR="$1" -DVERSION=9.8.7 -DTEMPLATE="$template" -DOUTPUT="$tmp/out.cpp" \
    -P "$script" >/dev/null 2>&1 || { echo "cmake -P failed"; return; }
  grep -q 'project_version() { return "9.8.7"; }' "$tmp/out.cpp" || { echo "no version"; return; }
  sed -n 's/.*project_commit() { return "\(.*\)"; }.*/\1/p' "$tmp/out.cpp"
}
check() {  # check NAME GOT EXPECTED
  if [ "$2" = "$3" ]; then
    passes=$((passes + 1))
  else
    echo "FAIL $1: got '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}
git_in() { git -C "$1" -c user.name=t -c user.email=t@example.invalid "${@:2}" >/dev/null 2>&1; }

mkdir -p "$tmp/tarball" && echo a >"$tmp/tarball/file"
check "no git checkout" "$(commit_of "$tmp/tarball")" unknown

if ! command -v git >/dev/null; then
  echo "git not installed: only the no-checkout case checked"
else
  repo=$tmp/repo
  mkdir -p "$repo/sub" && echo a >"$repo/file" && echo b >"$repo/sub/inner"
  git_in "$repo" init -q && git_in "$repo" add -A && git_in "$repo" commit -q -m one
  head=$(git -C "$repo" rev-parse --short HEAD)
  check "clean checkout" "$(commit_of "$repo")" "$head"
  check "tree inside another checkout" "$(commit_of "$repo/sub")" unknown

  echo untracked >"$repo/new_file"
  check "untracked file only" "$(commit_of "$repo")" "$head"
  touch -d '2000-01-01' "$tmp/out.cpp" && stamp=$(stat -c %Y "$tmp/out.cpp")
  commit_of "$repo" >/dev/null
  check "same state, output untouched" "$(stat -c %Y "$tmp/out.cpp")" "$stamp"

  echo changed >"$repo/file"
  check "tracked file changed" "$(commit_of "$repo")" "$head-dirty"
  git_in "$repo" add file
  check "change staged" "$(commit_of "$repo")" "$head-dirty"
  git_in "$repo" commit -q -m two
  check "after the next commit" "$(commit_of "$repo")" "$(git -C "$repo" rev-parse --short HEAD)"
fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
