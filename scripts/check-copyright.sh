#!/usr/bin/env bash
# check-copyright.sh COPYRIGHT PROGRAM...
# Fails, naming them, when a shared library one of the programs is linked against is not
# named in the copyright file: a library linked later must come with its licence.
set -euo pipefail
copyright=$1
shift
status=0
for program in "$@"; do
  for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    if ! grep -qF "$soname" "$copyright"; then
      echo "$copyright does not name $soname, which ${program##*/} is linked against"
      status=1
    fi
  done
done
exit $status
