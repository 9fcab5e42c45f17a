#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all. Figures go to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
cmake --build build/bench
for b in build/bench/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" "$@"
done
for s in bench/*/*.sh; do
  [ -f "$s" ] || continue
  echo "== $s"
  bash "$s"
done
