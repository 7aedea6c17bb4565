#!/usr/bin/env bash
# Installs the Debian 12 packages that a task needs, and only those missing:
#   install-deps.sh build   building and running the programs
#   install-deps.sh test    and running every test
#   install-deps.sh ci      and the checks CI adds (package, desktop files, format)
# With everything present it asks nothing of apt and needs no root.
# SQLCipher 4 comes from Debian 12's own backports suite, which is enabled from
# the Debian sources this machine already has.
set -euo pipefail
build=(cmake make g++ pkg-config ccache qt6-base-dev qt6-svg-dev libgl-dev libsqlcipher-dev libpq-dev libsodium-dev mdbtools-dev
       libglib2.0-dev libzxcvbn-dev wngerman libx11-dev libxtst-dev libbenchmark-dev qt6-translations-l10n xvfb xauth)
test=(sqlcipher mdbtools postgresql openssl oathtool groff-base twm fonts-dejavu-core fonts-liberation)
ci=(dpkg-dev file lintian desktop-file-utils appstream clang-format)
# Packages that must come from the backports suite, with the least version.
backported=(libsqlcipher-dev sqlcipher)
least_sqlcipher=4.6
wanted=("${build[@]}")
case "${1:-build}" in
    build) ;;
    test) wanted+=("${test[@]}") ;;
    ci) wanted+=("${test[@]}" "${ci[@]}") ;;
    *) echo "Aufruf: $0 [build|test|ci]" >&2; exit 2 ;;
esac
installed_version() { dpkg-query -W -f='${db:Status-Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^installed //p' || true; }
missing=()
old=()
for p in "${wanted[@]}"; do
    v=$(installed_version "$p")
    if [ -z "$v" ]; then
        missing+=("$p")
    elif [[ " ${backported[*]} " == *" $p "* ]] && dpkg --compare-versions "$v" lt "$least_sqlcipher"; then
        old+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && [ ${#old[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
    echo "Es fehlen Pakete: ${missing[*]} ${old[*]}" >&2
    echo "Bitte als root: bash $0 ${1:-build}" >&2
    exit 1
fi

# The backports suite: the same mirror, keyring and components as the machine's
# own bookworm suite, under the suite name bookworm-backports.
enable_backports() {
    local list=/etc/apt/sources.list.d/lieferanten-backports.sources
    [ -f "$list" ] && return 0
    apt-cache policy 2>/dev/null | grep -q 'bookworm-backports' && return 0
    local uri="" keyring=""
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # The stanza whose suites include plain "bookworm".
        read -r uri keyring < <(awk '
            /^$/ { if (s ~ /(^| )bookworm( |$)/ && u != "") { print u, k; exit } u=""; s=""; k="" }
            /^URIs:/ { u=$2 } /^Suites:/ { $1=""; s=$0 } /^Signed-By:/ { k=$2 }
            END { if (s ~ /(^| )bookworm( |$)/ && u != "") print u, k }' "$f") || true
        [ -n "$uri" ] && break
    done
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
            /etc/apt/sources.list)
    fi
    if [ -z "$uri" ]; then
        echo "Keine Debian-Paketquelle für bookworm gefunden: die Backports lassen sich nicht einrichten." >&2
        exit 1
    fi
    {
        echo "Types: deb"
        echo "URIs: $uri"
        echo "Suites: bookworm-backports"
        echo "Components: main"
        [ -n "$keyring" ] && echo "Signed-By: $keyring"
    } > "$list"
}

export DEBIAN_FRONTEND=noninteractive
enable_backports
echo "Installiere: ${missing[*]} ${old[*]}"
apt-get update -qq
regular=()
from_backports=()
for p in "${missing[@]}" "${old[@]}"; do
    if [[ " ${backported[*]} " == *" $p "* ]]; then from_backports+=("$p"); else regular+=("$p"); fi
done
[ ${#regular[@]} -gt 0 ] && apt-get install -y -qq --no-install-recommends "${regular[@]}" >/dev/null
[ ${#from_backports[@]} -gt 0 ] && apt-get install -y -qq --no-install-recommends -t bookworm-backports \
    "${from_backports[@]}" >/dev/null
exit 0
