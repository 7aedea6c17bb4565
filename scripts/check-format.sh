#!/usr/bin/env bash
# Fails when a C++ file differs from .clang-format; `clang-format -i` on the
# named files fixes them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh ci
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "Format geprüft: $(git ls-files '*.cpp' '*.h' | wc -l) Dateien"
