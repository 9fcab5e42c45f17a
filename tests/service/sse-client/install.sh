#!/usr/bin/env bash
# Installs the stock server-sent events client the service's tests follow streams with, exactly
# as package-lock.json pins it, when the lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.installed-lock
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
