#!/usr/bin/env bash
# Fails, listing the files, when a C++ source tracked by git differs from what
# clang-format makes of it (.clang-format at the top). With --fix it formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format for all the files (one per file took minutes); each misformatted place
# is reported as "FILE:LINE:COL: error: ...".
status=0
report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 0 ]; then
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/not formatted: \1/p' <<<"$report" | sort -u
  echo "run scripts/check-format.sh --fix"
  exit 1
fi
