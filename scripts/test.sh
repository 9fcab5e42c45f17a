#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWRENFOLD_SANITIZE=ON -DWRENFOLD_WERROR=ON >/dev/null
cmake --build build/asan
tests/browser/install.sh
cd build/asan
ctest --output-on-failure --timeout 600 -j2
