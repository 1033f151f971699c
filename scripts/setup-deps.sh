#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any is
# missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format
  libicu-dev libzip-dev libexpat1-dev zlib1g-dev
  qt6-base-dev qt6-translations-l10n qt6-qpa-plugins
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-dbf python3-xlwt python3-openpyxl python3-odf python3-dbfread
  xvfb xauth desktop-file-utils
  dpkg-dev file appstream man-db
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
