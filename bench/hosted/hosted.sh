#!/usr/bin/env bash
# The application on a directory service, beside the embedded store, on this machine: cold
# start to a listed Home (the demo directory) and the directory load of 10,000 and 100,000
# channels over loopback (time and bytes, compressed answers taken). A throw-away PostgreSQL
# (pg_virtualenv) holds the service's database. Uses the optimised build (build/bench).
# CHANNELS and ROUNDS change the sizes.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = "--inside" ]; then
  build=$2 work=$3
  wrenfold=$build/shell/wrenfold
  psql -X -q -d postgres -c "CREATE DATABASE wrenfold_hosted_bench"
  conninfo="dbname=wrenfold_hosted_bench"
  token=$("$wrenfold" serve --new-operator-token --database "$conninfo")
  # curl reads the operator's header from a private file: a command line is readable by every user.
  (umask 077 && printf 'Authorization: Bearer %s\n' "$token" > "$work/operator.header")
  "$wrenfold" serve --listen 127.0.0.1:0 --database "$conninfo" > "$work/serve.out" 2> "$work/serve.err" &
  service=$!
  trap 'kill $service 2>/dev/null || true' EXIT
  for _ in $(seq 1 200); do grep -q "listening on" "$work/serve.out" && break; sleep 0.05; done
  url=$(sed -n 's/.*listening on //p' "$work/serve.out")
  curl -fsS -X POST "$url/v1/import" -H @"$work/operator.header" \
    --data-binary @resources/demo-directory.json >/dev/null
  curl -fsS -X POST "$url/v0/b/wrenfold/o?name=config%2Fadmin.json" -H @"$work/operator.header" \
    -H "Content-Type: application/json" --data-binary @resources/storage/config/admin.json >/dev/null
  echo "-- cold start (demo directory)"
  node bench/hosted/cold-start.js "$wrenfold" "$url" "${ROUNDS:-7}"
  echo "-- directory load"
  WRENFOLD_OPERATOR_TOKEN=$token "$build/bench/hosted/hosted_directory_load" "$url" ${CHANNELS:-10000 100000}
  exit 0
fi
build=build/bench
bash tests/browser/install.sh >/dev/null
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
cmake --build "$build" --target wrenfold hosted_directory_load
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p /var/tmp/wrenfold-pg && chmod 0755 /var/tmp/wrenfold-pg
TMPDIR=/var/tmp/wrenfold-pg pg_virtualenv -t env TMPDIR="${TMPDIR:-/tmp}" \
  bash bench/hosted/hosted.sh --inside "$(pwd)/$build" "$work"
