#!/usr/bin/env bash
# Tap-to-tree latency of the browser shell, measured in the page in Debian's Chromium: from an
# event posted over HTTP to the page holding the new tree, over 1,000 taps on a table row; and
# the size of one window tree for Home with 40 categories. Uses the optimised build of
# scripts/bench.sh (build/bench), building what is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench
if [ ! -x "$build/shell/wrenfold" ] || [ ! -x "$build/bench/shell/tap_latency_fixture_server" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
  cmake --build "$build" --target wrenfold tap_latency_fixture_server
fi
bash tests/browser/install.sh
node bench/shell/tap-latency.js "$build/shell/wrenfold" "$build/bench/shell/tap_latency_fixture_server"
