#!/usr/bin/env bash
# completion_test.sh PROGRAM COMPLETION: what TAB offers after each command line below,
# in a folder of files of every kind, with only the completion file loaded.
set -euo pipefail
program=$(readlink -f "$1") completion=$(readlink -f "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir folder
touch adresy.csv SEZNAM.TXT tabulka.Dbf "sešit 1.xlsx" makra.xlsm list.ods stary.xls \
  obrazek.png dopis.pdf

# The words typed so far, the last being the one completed; prints the offers in byte order.
offers() {
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _zdvojky_cli "$0"
    printf "%s\n" "${COMPREPLY[@]}"' "$program" "$completion" zdvojky-cli "$@" | LC_ALL=C sort | paste -sd' '
}

status=0
check() {  # EXPECTED WORDS...
  local expected=$1 got
  shift
  got=$(offers "$@")
  if [ "$got" != "$expected" ]; then
    echo "after 'zdvojky-cli $*': got '$got', expected '$expected'"
    status=1
  fi
}

check "--keep --key" --ke
check "--ignore-accents --ignore-empty --ignore-spacing" --ignore
check "complete first last" --keep ""
check "last" --keep l
check "utf-8" --save-encoding u
check "\$'\\t' ',' ';' '|'" --sep ""
check "\"'\" '\"'" --quote ""
check "" --sheet ""
check "" --one ""
check "SEZNAM.TXT adresy.csv folder list.ods makra.xlsm sešit 1.xlsx stary.xls tabulka.Dbf" ""
check "SEZNAM.TXT adresy.csv folder list.ods makra.xlsm sešit 1.xlsx stary.xls tabulka.Dbf" \
  --key 2 --delete ""
check "sešit 1.xlsx stary.xls" s
check "SEZNAM.TXT adresy.csv dopis.pdf folder list.ods makra.xlsm obrazek.png sešit 1.xlsx stary.xls tabulka.Dbf" \
  --output ""
exit $status
