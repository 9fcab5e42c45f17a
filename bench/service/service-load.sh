#!/usr/bin/env bash
# The directory service under load, on this machine: a throw-away PostgreSQL (pg_virtualenv),
# a directory of 1,000 channels, and loopback clients simulating 10,000 devices that each sign
# in, load the directory, submit one request and load it again with If-None-Match; then one
# push stream per device, held by processes apart from the service, and one push to them all;
# then the same devices over two service processes. Prints rates, latencies, the time until the
# last stream has the push, and the service's memory. Uses the optimised build (build/bench).
# DEVICES, CLIENTS and CHANNELS change the sizes.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = "--inside" ]; then
# The measurements, inside the PostgreSQL cluster (PG* variables set).
build=$2 work=$3 devices=$4 clients=$5 channels=$6
wrenfold=$build/shell/wrenfold
load=$build/bench/service/service_load
psql -X -q -c "CREATE DATABASE wrenfold_load"
conninfo="dbname=wrenfold_load"
token=$("$wrenfold" serve --new-operator-token --database "$conninfo")
# curl reads the operator's header from a private file: a command line is readable by every user.
(umask 077 && printf 'Authorization: Bearer %s\n' "$token" > "$work/operator.header")

python3 - "$channels" > "$work/directory.json" <<'PY'
import json, sys
count = int(sys.argv[1])
categories = {f"c{i}": {"title": f"Category {i}", "subtitle": "s", "icon": "https://example.org/i.png",
                        "timestamp": 1700000000.0 + i, "order": i} for i in range(1, 11)}
channels = {f"ch{i:05d}": {"username": f"channel{i}", "categoryId": f"c{1 + i % 10}", "origin": "admin",
                           "shareLink": f"https://t.me/channel{i}", "terms": [f"Channel{i}", "News"],
                           "timestamp": 1700000000.5 + i, "order": i} for i in range(count)}
print(json.dumps({"categories": categories, "channels": channels, "stickers": {}}))
PY

# Every device of this load comes from 127.0.0.1: a service that bounds what one address may
# do (`--limit`, in its `serve --help`) has those bounds raised, so that this measures
# throughput, not the bounds.
limits=()
serve_help=$("$wrenfold" serve --help 2>&1 || true)
if [[ $serve_help == *--limit* ]]; then
  for setting in sign-ups-per-address-per-hour streams-per-address connections-per-address \
      new-connections-per-address-per-second; do
    limits+=(--limit "$setting=1000000000")
  done
fi

pids=()
# Starts a service process; its address is then in $url.
start_service() {
  "$wrenfold" serve --listen 127.0.0.1:0 --database "$conninfo" ${limits[@]+"${limits[@]}"} \
    > "$work/serve-$1.out" 2> "$work/serve-$1.err" &
  pids+=($!)
  for _ in $(seq 1 200); do grep -q "listening on" "$work/serve-$1.out" && break; sleep 0.05; done
  url=$(sed -n 's/.*listening on //p' "$work/serve-$1.out")
}
memory() { awk '/^VmHWM|^VmRSS/ {printf "%s %d MiB  ", $1, $2 / 1024}' "/proc/$1/status"; echo; }
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

start_service a
first=$url
curl -fsS -X POST "$first/v1/import" -H @"$work/operator.header" --data-binary @"$work/directory.json" >/dev/null
size=$(curl -fsS -o /dev/null -w '%{size_download}' \
  "$first/channels.json" -H @"$work/operator.header")
echo "== one service process: $devices devices, $clients at a time, $channels channels ($size bytes a read)"
"$load" devices "$first" "$devices" "$clients" "$work/tokens"
echo -n "service memory after the devices: "; memory "${pids[0]}"

echo "== push streams: one per device"
WRENFOLD_OPERATOR_TOKEN=$token "$load" streams "$first" "$work/tokens" 4
echo -n "service memory with the streams:  "; memory "${pids[0]}"

start_service b
second=$url
echo "== two service processes on the same PostgreSQL: the same load, devices split between them"
"$load" devices "$first,$second" "$devices" "$clients" "$work/tokens-2"
echo -n "memory of each: "; memory "${pids[0]}"; echo -n "                "; memory "${pids[1]}"
exit 0
fi

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
cmake --build "$build" --target wrenfold service_load >/dev/null
work=$(mktemp -d /var/tmp/wrenfold-load.XXXXXX)
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
# As root the cluster runs as the postgres user: its folder must be one that user can reach.
TMPDIR=$work pg_virtualenv -t -o max_connections=200 \
  env TMPDIR="${TMPDIR:-/tmp}" bash bench/service/service-load.sh --inside "$build" "$work" \
  "${DEVICES:-10000}" "${CLIENTS:-64}" "${CHANNELS:-1000}"
