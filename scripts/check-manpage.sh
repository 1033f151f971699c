#!/usr/bin/env bash
# check-manpage.sh PAGE VERSION [PROGRAM]
# Fails, saying why, when the manual page PAGE names another version than VERSION, when
# man renders it with a warning, or, with PROGRAM, when its OPTIONS section and
# `PROGRAM --help` do not list the same options with the same value names.
set -euo pipefail
page=$1 version=$2 program=${3:-}
status=0
page_text=$(zcat -f "$page")  # an installed page is compressed

th_version=$(sed -n 's/^\.TH .*"Zdvojky \([^"]*\)".*/\1/p' <<<"$page_text")
if [ "$th_version" != "$version" ]; then
  echo "$page: .TH names version '$th_version', the program is $version"
  status=1
fi

if command -v man >/dev/null 2>&1; then
  # As Debian's lintian renders a page: groff's warnings on, nothing else printed.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    printf '%s: man warns:\n%s\n' "$page" "$warnings"
    status=1
  fi
fi

if [ -n "$program" ]; then
  # "  --sep TEXT      separator ..." gives "--sep TEXT"; a description starts after two
  # spaces or on the next line.
  from_help=$("$program" --help |
    sed -n -E 's/^  (--[a-z0-9-]+)( [^ ]+)?( {2,}.*)?$/\1\2/p' | sort)
  # The line after each .TP of the OPTIONS section, its font macros and quotes taken off.
  from_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' <<<"$page_text" |
    sed -n '/^\.TP/{n;p}' |
    sed -E 's/^\.[BIR]+ //; s/\\-/-/g; s/"//g; s/ +/ /g; s/ $//' | sort)
  if [ "$from_help" != "$from_page" ]; then
    echo "$page and $program --help list different options (< --help, > page):"
    diff <(echo "$from_help") <(echo "$from_page") || true
    status=1
  fi
fi
exit $status
