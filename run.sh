#!/usr/bin/env bash
# Builds the program and opens FILE (the bundled sample when none is given) in the
# window; without a display, the same file goes through the command-line front end.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/build.sh"
file="${1:-$here/examples/adresy.csv}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$here/build/app/zdvojky" ]; then
  exec "$here/build/app/zdvojky" "$file"
fi
echo "No display available: showing $file through zdvojky-cli instead of the window." >&2
exec "$here/build/cli/zdvojky-cli" "$file"
