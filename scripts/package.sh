#!/usr/bin/env bash
# Builds the Debian package into ./build-pkg (no tests, no benchmarks, warnings
# as errors) and
# checks it: lintian, the desktop entry, the AppStream data, and both
# programs started from the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh ci
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLIEFERANTEN_WERROR=ON >/dev/null
cmake --build build-pkg -j"$(nproc)"
(cd build-pkg && rm -f ./*.deb && cpack -G DEB >/dev/null 2>&1)
deb=$(ls build-pkg/lieferanten_*.deb)
echo "Paket: $deb"
if ! report=$(lintian --fail-on error "$deb" 2>&1); then
    echo "$report" >&2
    exit 1
fi
grep -v "root privileges" <<<"$report" || true
root=$(mktemp -d /tmp/lieferanten-deb.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/de.velmora.lieferanten.desktop
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/de.velmora.lieferanten.metainfo.xml
for program in Lieferanten lieferanten-admin; do
    env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version
    env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --help >/dev/null
done
echo "Paket geprüft: $deb"
