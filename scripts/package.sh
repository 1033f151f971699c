#!/usr/bin/env bash
# Builds the Debian package of both programs into build/package/ (zdvojky_VERSION_ARCH.deb,
# the version followed by +git and the commit unless HEAD is the release's tag) from the
# Release build in build/, then checks it without installing it (scripts/check-package.sh).
# Arguments go to the configure step, as for build.sh.
#   apt install ./build/package/zdvojky_*.deb    installs it with what it needs
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh "$@"
rm -f build/package/zdvojky_*.deb
(cd build && cpack --config CPackConfig.cmake)
package=$(ls build/package/zdvojky_*.deb)
scripts/check-package.sh "$package"
echo "$package"
