#!/usr/bin/env bash
# Fails, naming the line, when a library folder includes a header of a folder that is
# not below it. The layers, lowest first:
#   platform <- dbf, text, workbook <- import <- core <- app, cli
# dbf, text and workbook are siblings: none of them includes another.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [platform]="platform"
  [dbf]="dbf platform"
  [text]="text platform"
  [workbook]="workbook platform"
  [import]="import dbf text workbook platform"
  [core]="core import dbf text workbook platform"
  [cli]="cli core import dbf text workbook platform"
  [app]="app core import dbf text workbook platform"
)
status=0
for folder in "${!allowed[@]}"; do
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    included=${hit#*#include \"}
    top=${included%%/*}
    [ "$top" != "$included" ] || continue  # a header beside the source
    [ -n "${allowed[$top]+x}" ] || continue  # not one of the layers (a test's helper)
    case " ${allowed[$folder]} " in
      *" $top "*) ;;
      *) echo "$folder may not include $top: $hit"; status=1 ;;
    esac
  done < <(git grep -n '^[[:space:]]*#[[:space:]]*include "' -- "$folder/*.h" "$folder/*.cpp" || true)
done
exit $status
