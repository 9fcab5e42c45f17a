#!/usr/bin/env bash
# Runs the browser tests of the application against a directory service (tests/browser/hosted):
# inside the run's PostgreSQL cluster when there is one (PGHOST set), else inside a throw-away
# cluster of their own made by pg_virtualenv. ctest runs this with WRENFOLD_BINARY set.
set -euo pipefail
cd "$(dirname "$0")"
bash install.sh
if [ -n "${PGHOST:-}" ]; then
  exec node --test --test-concurrency=1 --test-timeout=600000 ./hosted/*.test.js
fi
# As root the cluster runs as the postgres user, who must reach its folder: not a 0700 /tmp.
mkdir -p /var/tmp/wrenfold-pg && chmod 0755 /var/tmp/wrenfold-pg
exec env TMPDIR=/var/tmp/wrenfold-pg pg_virtualenv -t env TMPDIR="${TMPDIR:-/tmp}" \
  node --test --test-concurrency=1 --test-timeout=600000 ./hosted/*.test.js
