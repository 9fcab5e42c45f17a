#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWRENFOLD_SANITIZE=ON -DWRENFOLD_WERROR=ON >/dev/null
cmake --build build/asan
tests/browser/install.sh
cd build/asan
# The directory service's tests run against a real PostgreSQL: one throw-away cluster made by
# pg_virtualenv serves the whole run (its PG* variables tell the tests where it is). As root the
# cluster runs as the postgres user, who must reach its folder, so not under a 0700 /tmp.
if [ -n "${PGHOST:-}" ]; then
  ctest --output-on-failure --timeout 600 -j2
else
  mkdir -p /var/tmp/wrenfold-pg && chmod 0755 /var/tmp/wrenfold-pg
  TMPDIR=/var/tmp/wrenfold-pg pg_virtualenv -t env TMPDIR="${TMPDIR:-/tmp}" ctest --output-on-failure --timeout 600 -j2
fi
