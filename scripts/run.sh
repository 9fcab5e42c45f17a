#!/usr/bin/env bash
# Builds the optimised application and runs it. Extra arguments go to `wrenfold`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF >/dev/null
cmake --build build/release --target wrenfold
# Without arguments (or with only `--server URL`): open the window in the desktop's browser,
# or, where there is no desktop, print the window as text.
if [ $# -eq 0 ] || { [ $# -eq 2 ] && [ "$1" = --server ]; } || { [ $# -eq 1 ] && [[ "$1" == --server=* ]]; }; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then set -- "$@" --open; else set -- "$@" --print; fi
fi
exec build/release/shell/wrenfold "$@"
