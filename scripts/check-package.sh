#!/usr/bin/env bash
# check-package.sh PACKAGE.deb
# Checks the Debian package without installing it: its control fields, that it holds the
# files a desktop and Debian's tools look for and nothing outside /usr, that those files
# pass their validators, that the programs run, and that the copyright file names every
# shared library they are linked against. Fails with every fault it found.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
package=$(readlink -f "$1")
status=0
fail() {
  echo "$package: $*"
  status=1
}

dpkg-deb --info "$package"
field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = zdvojky ] || fail "Package is '$(field Package)'"
# Depends comes from the libraries actually linked, so these must all be there.
depends=$(field Depends)
for needed in libc6 libstdc++6 libicu72 libzip4 libexpat1 libqt6widgets6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
    fail "Depends lacks $needed: $depends"
done

contents=$(dpkg-deb --contents "$package")
echo "$contents"
for path in \
  usr/bin/zdvojky usr/bin/zdvojky-cli \
  usr/share/applications/cz.zdvojky.Zdvojky.desktop \
  usr/share/metainfo/cz.zdvojky.Zdvojky.metainfo.xml \
  usr/share/icons/hicolor/16x16/apps/zdvojky.png \
  usr/share/icons/hicolor/32x32/apps/zdvojky.png \
  usr/share/icons/hicolor/48x48/apps/zdvojky.png \
  usr/share/icons/hicolor/256x256/apps/zdvojky.png \
  usr/share/icons/hicolor/scalable/apps/zdvojky.svg \
  usr/share/man/man1/zdvojky.1.gz usr/share/man/man1/zdvojky-cli.1.gz \
  usr/share/bash-completion/completions/zdvojky-cli \
  usr/share/doc/zdvojky/copyright usr/share/doc/zdvojky/README.md.gz \
  usr/share/doc/zdvojky/examples/adresy.csv; do
  grep -q " \./$path\$" <<<"$contents" || fail "does not hold /$path"
done
outside=$(awk '{print $6}' <<<"$contents" | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] && ! grep -q ' \./usr/local/' <<<"$contents" ||
  fail "holds files outside /usr: $outside"
not_root=$(awk '$2 != "root/root"' <<<"$contents")
[ -z "$not_root" ] || fail "holds files not owned by root: $not_root"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$package" "$root"
share=$root/usr/share
# The program's own version: a package built between releases adds +git and the commit.
version=$(field Version)
version=${version%%+git*}

desktop-file-validate "$share/applications/cz.zdvojky.Zdvojky.desktop" ||
  fail "desktop entry does not validate"
# The AppStream entry as a software centre finds it: beside its desktop entry and icon.
appstreamcli validate-tree --no-net --explain --strict "$root" || fail "AppStream tree"
"$here/check-metainfo.sh" "$share/metainfo/cz.zdvojky.Zdvojky.metainfo.xml" \
  "$share/applications/cz.zdvojky.Zdvojky.desktop" "$version" || fail "metainfo"
"$here/check-manpage.sh" "$share/man/man1/zdvojky-cli.1.gz" "$version" \
  "$root/usr/bin/zdvojky-cli" || fail "manual page of zdvojky-cli"
"$here/check-manpage.sh" "$share/man/man1/zdvojky.1.gz" "$version" ||
  fail "manual page of zdvojky"

cli_version=$("$root/usr/bin/zdvojky-cli" --version) || fail "zdvojky-cli --version fails"
[[ $cli_version == "zdvojky-cli $version"* ]] || fail "zdvojky-cli --version says '$cli_version'"
"$root/usr/bin/zdvojky-cli" --key 2 "$share/doc/zdvojky/examples/adresy.csv" >/dev/null ||
  fail "zdvojky-cli cannot read the sample"

"$here/check-copyright.sh" "$share/doc/zdvojky/copyright" "$root/usr/bin/zdvojky" \
  "$root/usr/bin/zdvojky-cli" || fail "copyright"
exit $status
