#!/usr/bin/env bash
# Installs the Debian 12 packages that a task needs, and only those missing:
#   install-deps.sh build   building and running the programs
#   install-deps.sh test    and running every test
#   install-deps.sh ci      and the checks CI adds (package, desktop files, format)
# With everything present it asks nothing of apt and needs no root.
set -euo pipefail
build=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libsqlcipher-dev libpq-dev mdbtools-dev libglib2.0-dev
       libbenchmark-dev qt6-translations-l10n xvfb xauth)
test=(sqlcipher mdbtools postgresql fonts-dejavu-core fonts-liberation)
ci=(dpkg-dev file lintian desktop-file-utils appstream clang-format)
wanted=("${build[@]}")
case "${1:-build}" in
    build) ;;
    test) wanted+=("${test[@]}") ;;
    ci) wanted+=("${test[@]}" "${ci[@]}") ;;
    *) echo "Aufruf: $0 [build|test|ci]" >&2; exit 2 ;;
esac
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
    echo "Es fehlen Pakete: ${missing[*]}" >&2
    echo "Bitte als root installieren: apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "Installiere: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
