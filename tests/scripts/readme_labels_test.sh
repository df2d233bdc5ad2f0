#!/usr/bin/env bash
# readme_labels_test.sh SOURCE_DIR BUILD_DIR: every CTest label the README names
# has tests, so that `scripts/test -L LABEL` never runs nothing.
set -euo pipefail
source_dir=$1
build_dir=$2
line=$(grep -o 'CTest labels [^;]*' "$source_dir/README.md" || true)
labels=$(echo "${line#CTest labels }" | tr ',' ' ')
[[ -n $labels ]] || { echo "FAIL: the README names no CTest labels" >&2; exit 1; }
failures=0
for label in $labels; do
  count=$(ctest --test-dir "$build_dir" -N -L "^$label\$" | sed -n 's/^Total Tests: //p')
  if [[ ${count:-0} -eq 0 ]]; then
    echo "FAIL: no test has the label '$label'" >&2
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] && echo "labels: $labels"
exit "$failures"
