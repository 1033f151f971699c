#!/usr/bin/env bash
# check-metainfo.sh METAINFO DESKTOP VERSION
# Fails, saying why, when the AppStream file has an error, a warning or a hint for
# appstreamcli, when its newest release is not VERSION, or when it and the desktop entry
# name different file types.
set -euo pipefail
metainfo=$1 desktop=$2 version=$3
status=0

# --no-net: the screenshot and the home page are not fetched, so that the check gives
# the same answer offline.
if ! appstreamcli validate --no-net --explain --strict "$metainfo"; then
  status=1
fi

release=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
if [ "$release" != "$version" ]; then
  echo "$metainfo: the newest release is '$release', the program is $version"
  status=1
fi

types_metainfo=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$metainfo" | sort)
types_desktop=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
if [ "$types_metainfo" != "$types_desktop" ]; then
  echo "$metainfo and $desktop name different file types (< metainfo, > desktop entry):"
  diff <(echo "$types_metainfo") <(echo "$types_desktop") || true
  status=1
fi
exit $status
