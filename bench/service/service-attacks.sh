#!/usr/bin/env bash
# The honest device's read latency while one attacker attacks the directory service, on this
# machine: a throw-away PostgreSQL (pg_virtualenv) holding the demo directory, and per scenario
# a fresh database and a fresh `wrenfold serve`, one honest device reading /channels.json a few
# times a second from 127.0.0.2 and one attacker at full speed from 127.0.0.3 (scenarios:
# `service_attacks list`). Prints one table row per scenario (see ServiceAttacks.cpp).
#   WRENFOLD=PATH      the wrenfold binary to attack (default: this checkout's optimised build)
#   ATTACK_SECONDS=S   how long each attack lasts (default 20)
#   SCENARIOS="A B …"  which scenarios (default: all)
#   SERVE_ARGS="…"     more arguments for `wrenfold serve` (say "--limit streams-per-address=64")
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = "--inside" ]; then
# The measurements, inside the PostgreSQL cluster (PG* variables set).
wrenfold=$2 attacks=$3 work=$4 seconds=$5
read -r -a scenarios <<< "$6"
read -r -a serve_args <<< "$7"
extra=()
for arg in "${serve_args[@]}"; do extra+=(--serve-arg "$arg"); done

psql -X -q -c "CREATE DATABASE wrenfold_seed"
token=$("$wrenfold" serve --new-operator-token --database "dbname=wrenfold_seed")
"$wrenfold" serve --listen 127.0.0.1:0 --database "dbname=wrenfold_seed" > "$work/seed.out" 2> "$work/seed.err" &
seeding=$!
trap 'kill "$seeding" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do grep -q "listening on" "$work/seed.out" && break; sleep 0.05; done
url=$(sed -n 's/.*listening on //p' "$work/seed.out")
curl -fsS -X POST "$url/v1/import" -H "Authorization: Bearer $token" \
  --data-binary @resources/demo-directory.json >/dev/null
kill "$seeding" && wait "$seeding" 2>/dev/null || true

# Floods hold thousands of connections: as many files as the system lets this shell have.
ulimit -n "$(ulimit -Hn)"
echo "== the honest device's reads of /channels.json while one attacker attacks; $seconds s each"
echo "   load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
"$attacks" header
failed=0
index=0
for scenario in "${scenarios[@]}"; do
  index=$((index + 1))
  database=attack_$index
  psql -X -q -c "CREATE DATABASE $database TEMPLATE wrenfold_seed"
  # A run that overstays (it should not) is ended; its service dies with it.
  status=0
  timeout -k 5 $((seconds + 90)) "$attacks" run "$scenario" --wrenfold "$wrenfold" --database "dbname=$database" \
    --seconds "$seconds" --log "$work/serve-$scenario.log" ${extra[@]+"${extra[@]}"} || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$scenario: service_attacks ended with status $status; the service's last words:"
    tail -5 "$work/serve-$scenario.log" | sed 's/^/    /'
    failed=1
  fi
  psql -X -q -c "DROP DATABASE $database WITH (FORCE)" || true
done
echo "   load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
fi

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
if [ -n "${WRENFOLD:-}" ]; then
  cmake --build "$build" --target service_attacks >/dev/null
  wrenfold=$(realpath "$WRENFOLD")
else
  cmake --build "$build" --target wrenfold service_attacks >/dev/null
  wrenfold=$(realpath "$build/shell/wrenfold")
fi
attacks=$(realpath "$build/bench/service/service_attacks")
echo "== the attacks' writes, measured as a device's write is bounded"
"$attacks" bodies
scenarios=${SCENARIOS:-$("$attacks" list | awk '{print $1}' | tr '\n' ' ')}
work=$(mktemp -d /var/tmp/wrenfold-attacks.XXXXXX)
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
# As root the cluster runs as the postgres user: its folder must be one that user can reach.
TMPDIR=$work pg_virtualenv -t \
  env TMPDIR="${TMPDIR:-/tmp}" bash bench/service/service-attacks.sh --inside "$wrenfold" "$attacks" "$work" \
  "${ATTACK_SECONDS:-20}" "$scenarios" "${SERVE_ARGS:-}"
