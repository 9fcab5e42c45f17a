#!/usr/bin/env bash
# Builds the optimised application and runs it. Extra arguments go to `wrenfold`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF >/dev/null
cmake --build build/release --target wrenfold
exec build/release/wrenfold "$@"
