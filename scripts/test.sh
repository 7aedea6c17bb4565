#!/usr/bin/env bash
# Installs, builds and runs every test, the server tests against a PostgreSQL
# server that lives only for this run.
#   test.sh              the normal build, in ./build
#   test.sh --sanitize   the tests built with AddressSanitizer, leak checks and
#                        UndefinedBehaviorSanitizer, warnings as errors, in ./build-asan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh test
if [ "${1:-}" = "--sanitize" ]; then
    builddir=build-asan
    cmake -S . -B "$builddir" -DCMAKE_BUILD_TYPE=Debug -DLIEFERANTEN_BENCH=OFF -DLIEFERANTEN_WERROR=ON -DLIEFERANTEN_TEST_TIMEOUT=1200 -DCMAKE_CXX_FLAGS="-O1 -g \
-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" >/dev/null
    cmake --build "$builddir" -j"$(nproc)"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    builddir=build
    bash scripts/build.sh
fi
pgdir=$(mktemp -d /tmp/lieferanten-pg.XXXXXX)
trap 'bash "$root/scripts/pg-test-server.sh" stop "$pgdir"' EXIT
LIEFERANTEN_TEST_PG=$(bash scripts/pg-test-server.sh start "$pgdir")
# The server tests must run here: without a server they fail rather than skip.
LIEFERANTEN_TEST_PG_REQUIRED=1
export LIEFERANTEN_TEST_PG LIEFERANTEN_TEST_PG_REQUIRED
cd "$builddir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
