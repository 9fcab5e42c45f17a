#!/usr/bin/env bash
# Runs the directory service (`wrenfold serve`) for a person: a PostgreSQL cluster of its own
# (Debian's postgresql-common tools), seeded with the demo directory when empty, and the
# service on it. Prints the service's address and the operator token's file; Ctrl-C stops both.
# Extra arguments go to `wrenfold serve` (say --listen 127.0.0.1:9000).
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)
scripts/deps.sh serve
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF >/dev/null
cmake --build build/release --target wrenfold
wrenfold=$checkout/build/release/shell/wrenfold

data=${WRENFOLD_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/wrenfold}
mkdir -p "$data" && chmod 0700 "$data"
version=$(ls -v /usr/lib/postgresql/ | tail -1)

# As root the cluster runs as the postgres user, who cannot reach a home folder or a 0700
# /tmp: its folder is then one of its own under /var/lib. Otherwise it lives in the data folder.
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  base=/var/lib/wrenfold-serve
  mkdir -p "$base" && chown postgres:postgres "$base" && chmod 0700 "$base"
else
  owner=$(id -un)
  base=$data/postgres
  mkdir -p "$base" && chmod 0700 "$base"
fi
export PG_CLUSTER_CONF_ROOT=$base/conf
sockets=$base/run
as_owner=()
[ "$owner" = "$(id -un)" ] || as_owner=(runuser -u "$owner" --)

fresh=""
if [ ! -d "$PG_CLUSTER_CONF_ROOT/$version/wrenfold" ]; then
  echo "serve.sh: making a PostgreSQL $version cluster in $base"
  "${as_owner[@]}" mkdir -p "$PG_CLUSTER_CONF_ROOT" "$sockets"
  "${as_owner[@]}" chmod 0700 "$sockets"
  # Only local connections through a socket folder that only its owner can open.
  "${as_owner[@]}" env PG_CLUSTER_CONF_ROOT="$PG_CLUSTER_CONF_ROOT" pg_createcluster -u "$owner" -d "$base/data" \
    -s "$sockets" -o listen_addresses='' "$version" wrenfold -- --auth-local=trust --auth-host=reject >/dev/null
  fresh=yes
fi
"${as_owner[@]}" env PG_CLUSTER_CONF_ROOT="$PG_CLUSTER_CONF_ROOT" pg_ctlcluster "$version" wrenfold start 2>/dev/null || true
port=$(pg_lsclusters -h | awk -v v="$version" '$1 == v && $2 == "wrenfold" {print $3}')
conninfo="host=$sockets port=$port user=$owner dbname=wrenfold"
psql_=(psql -X -q -h "$sockets" -p "$port" -U "$owner")
if ! "${psql_[@]}" -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'wrenfold'" | grep -q 1; then
  "${psql_[@]}" -d postgres -c "CREATE DATABASE wrenfold"
  fresh=yes
fi

# The operator token: made once per database, kept in the data folder (mode 0600).
token_file=$data/operator-token
if [ -n "$fresh" ] || [ ! -s "$token_file" ]; then
  (umask 077 && "$wrenfold" serve --new-operator-token --database "$conninfo" > "$token_file")
fi
chmod 0600 "$token_file"

# curl as the operator: the token reaches curl as a line of its configuration on standard input,
# never on a command line (which every user of the machine can read, in `ps` or /proc).
operator_curl() {
  local token
  token=$(cat "$token_file")
  curl -K - "$@" <<< "header = \"Authorization: Bearer $token\""
}

stop() {
  [ -n "${service:-}" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  "${as_owner[@]}" env PG_CLUSTER_CONF_ROOT="$PG_CLUSTER_CONF_ROOT" pg_ctlcluster "$version" wrenfold stop 2>/dev/null || true
}
trap stop EXIT
trap 'exit 0' INT TERM

address_file=$(mktemp)
"$wrenfold" serve --database "$conninfo" "$@" > "$address_file" &
service=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$address_file" 2>/dev/null && break
  kill -0 "$service" 2>/dev/null || { echo "serve.sh: the service did not start" >&2; exit 1; }
  sleep 0.1
done
url=$(sed -n 's/.*listening on //p' "$address_file")
rm -f "$address_file"

# An empty directory gets the demo directory and the application's configuration file.
if [ "$("${psql_[@]}" -d wrenfold -tAc "SELECT count(*) FROM tree_entries")" = "0" ]; then
  operator_curl -fsS -X POST "$url/v1/import" --data-binary @resources/demo-directory.json >/dev/null
  operator_curl -fsS -X POST "$url/v0/b/wrenfold/o?name=config%2Fadmin.json" -H "Content-Type: application/json" \
    --data-binary @resources/storage/config/admin.json >/dev/null
  echo "serve.sh: seeded with the demo directory"
fi

echo "serve.sh: the directory service is at $url"
echo "serve.sh: the operator token is in $token_file (wrenfold approve --server $url KEY …)"
wait "$service"
