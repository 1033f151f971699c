#!/usr/bin/env bash
# Fails, naming them, when a C++ source of the tree is named in no CMakeLists.txt of its
# folder or of a folder above it. Sources are listed by name, so a file left out would
# never be built, and a test left out would never run. New files count before `git add`.
# fuzz/ is left to scripts/fuzz.sh, which builds every target it lists.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
while IFS= read -r file; do
  stem=${file##*/}
  stem=${stem%.cpp}
  dir=$file
  found=
  while [ "$dir" != . ] && [ -z "$found" ]; do
    case $dir in */*) dir=${dir%/*} ;; *) dir=. ;; esac
    if [ -f "$dir/CMakeLists.txt" ] && grep -qw -- "$stem" "$dir/CMakeLists.txt"; then
      found=1
    fi
  done
  [ -n "$found" ] || missing+=("$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' ':!:fuzz/*')
if [ ${#missing[@]} -ne 0 ]; then
  printf 'in no CMakeLists.txt: %s\n' "${missing[@]}"
  exit 1
fi
