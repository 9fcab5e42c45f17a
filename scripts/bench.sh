#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them all. Figures go to standard output. A benchmark
# that fails is named at the end (and the exit status says so); the others still run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
cmake --build build/bench
failed=()
for b in build/bench/bench/*/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" "$@" || failed+=("$b")
done
for s in bench/*/*.sh; do
  [ -f "$s" ] || continue
  echo "== $s"
  bash "$s" || failed+=("$s")
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
