#!/usr/bin/env bash
# screenshot.sh [BUILD_DIR]
# Refreshes docs/screenshot.png, the README's picture of the window: the bundled sample
# list open with its duplicates by surname shown, at the size of a first start, drawn by
# Qt's offscreen platform (no display needed). BUILD_DIR (default: build) must hold a
# built app_screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tool=$build/tests/app/app_screenshot
if [ ! -x "$tool" ]; then
  echo "screenshot.sh: $tool is not built (cmake --build $build --target app_screenshot)" >&2
  exit 1
fi
# The window shows the file's path: a copy in a folder of its own keeps the path of this
# checkout out of the picture.
folder=${TMPDIR:-/tmp}/zdvojky-screenshot
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/Adresy"
cp "$root/examples/adresy.csv" "$folder/Adresy/adresy.csv"
# Column 2 of the sample is the surname.
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 \
  "$tool" "$folder/Adresy/adresy.csv" "$root/docs/screenshot.png" 2 >/dev/null 2>&1
echo "docs/screenshot.png: $(file -b "$root/docs/screenshot.png")"
