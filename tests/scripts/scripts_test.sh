#!/usr/bin/env bash
# scripts_test.sh SOURCE_DIR: runs copies of scripts/play and scripts/test in a
# scratch tree whose cmake, ctest, bootstrap and game only record how they were called.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$scratch/tree/scripts" "$scratch/bin" "$scratch/tree/build/release/apps/qelvar"
cp "$source_dir/scripts/play" "$source_dir/scripts/test" "$source_dir/scripts/jobs" "$scratch/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$scratch/tree/scripts/bootstrap"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$scratch" >"$scratch/bin/$tool"
done
printf '#!/bin/sh\necho "qelvar $*"\n' >"$scratch/tree/build/release/apps/qelvar/qelvar"
chmod +x "$scratch/tree/scripts/"* "$scratch/bin/"* "$scratch/tree/build/release/apps/qelvar/qelvar"
export PATH="$scratch/bin:$PATH"

# scripts/play builds every program of the README's table and says where they are.
out=$(QELVAR_JOBS=3 "$scratch/tree/scripts/play" --help 2>"$scratch/err")
[[ $out == "qelvar --help" ]] || fail "play runs the game with its arguments, got: $out"
build=$(grep -- '--build --preset release' "$scratch/calls" || true)
[[ $build == *" -j 3 "* ]] || fail "play takes -j from QELVAR_JOBS: $build"
programs=$(grep -o '^| `qelvar[a-z-]*`' "$source_dir/README.md" | tr -d '|` ' | sort -u)
[[ -n $programs ]] || fail "the README's table of programs is not found"
for program in $programs; do
  [[ " ${build#*--target} " == *" $program "* ]] || fail "play does not build $program: $build"
  grep -q "build/release/apps/$program/$program" "$scratch/err" || fail "play does not say where $program is"
done

# scripts/test gives the same jobs to the build and to ctest.
rm -f "$scratch/calls"
QELVAR_JOBS=5 "$scratch/tree/scripts/test" -L unit >/dev/null 2>&1 || fail "test with QELVAR_JOBS=5 failed"
grep -q -- '--build --preset dev -j 5' "$scratch/calls" || fail "test builds with -j 5: $(cat "$scratch/calls")"
grep -q -- 'ctest --preset dev -j 5 .*-L unit' "$scratch/calls" || fail "ctest runs -j 5: $(cat "$scratch/calls")"
rm -f "$scratch/calls"
(unset QELVAR_JOBS; "$scratch/tree/scripts/test" >/dev/null 2>&1) || fail "test without QELVAR_JOBS failed"
grep -q -- "ctest --preset dev -j $(nproc) " "$scratch/calls" || fail "every core by default: $(cat "$scratch/calls")"

# A value that is not a job count is refused before anything is built.
rm -f "$scratch/calls"
for bad in 0 -2 many; do
  if QELVAR_JOBS=$bad "$scratch/tree/scripts/play" 2>"$scratch/err" >/dev/null; then
    fail "play accepts QELVAR_JOBS=$bad"
  fi
  grep -q "QELVAR_JOBS must be a positive whole number" "$scratch/err" || fail "no reason for QELVAR_JOBS=$bad"
done
[[ ! -e $scratch/calls ]] || fail "a bad QELVAR_JOBS still ran: $(cat "$scratch/calls")"

[[ $failures -eq 0 ]] && echo "scripts: ok"
exit "$failures"
