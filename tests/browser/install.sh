#!/usr/bin/env bash
# Installs the browser tests' npm packages exactly as package-lock.json pins them, when the
# lock file changed since the last install. The browser is Debian's Chromium (scripts/deps.sh),
# never a download of the test tool's own.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.installed-lock
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
