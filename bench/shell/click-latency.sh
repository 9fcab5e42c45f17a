#!/usr/bin/env bash
# Click-to-drawn time of tab switches and pushes in a 390 × 844 browser window, measured in
# the page in Debian's Chromium, with the optimised build of scripts/bench.sh (build/bench),
# building the program when it is missing. An argument sets the number of rounds (200).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
if [ ! -x "$build/shell/wrenfold" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
  cmake --build "$build" --target wrenfold
fi
bash tests/browser/install.sh
node bench/shell/click-latency.js "$build/shell/wrenfold" "$@"
