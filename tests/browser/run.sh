#!/usr/bin/env bash
# Runs the browser tests (ctest runs this with WRENFOLD_BINARY and WRENFOLD_FIXTURE_SERVER
# set). Screenshots go to $WRENFOLD_TEST_ARTIFACTS (default build/test-results/browser).
set -euo pipefail
cd "$(dirname "$0")"
bash install.sh
exec node --test --test-concurrency=1 --test-timeout=300000 ./*.test.js
