#!/usr/bin/env bash
# Cold start of `wrenfold --print` to a listed Home with the demo directory, as a whole process,
# over several runs: wall time and peak resident memory (GNU time). The launch video is probed
# as in a real launch and its playback ended at once, the system's questions are answered by
# their settings, and the ad stand-in's load delay is 0 in the run's configuration (a copy of
# the packaged resources). Each run is measured on a new data folder (the store seeded from
# the demo directory) and again on the folder it left (the store already there).
#   bench/shell/cold-start.sh [runs]   (default 10; uses the optimised build of scripts/bench.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-10}
build=build/bench
if [ ! -x "$build/shell/wrenfold" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_TESTS=OFF -DWRENFOLD_BENCH=ON >/dev/null
  cmake --build "$build" --target wrenfold
fi
program=$build/shell/wrenfold
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r resources "$work/resources"
sed -i 's/"loadDelaySeconds": *[0-9.]*/"loadDelaySeconds": 0/' "$work/resources/ads/ads-config.json"
grep -q '"loadDelaySeconds": 0' "$work/resources/ads/ads-config.json"

export WRENFOLD_RESOURCE_DIR=$work/resources WRENFOLD_MEDIA_PLAYBACK=instant \
  WRENFOLD_TRACKING_ANSWER=denied WRENFOLD_NOTIFICATIONS_ANSWER=granted

# One run: "<wall seconds> <peak KiB>"; fails unless Home lists its categories.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$program" --print >"$work/out" 2>"$work/err"
  grep -q '<HomeViewController' "$work/out" && grep -q 'tableCell' "$work/out" || {
    echo "wrenfold --print did not show a listed Home:" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
  }
  cat "$work/time"
}

: >"$work/new"
: >"$work/kept"
for i in $(seq "$runs"); do
  export WRENFOLD_DATA_DIR=$work/data-$i
  measure >>"$work/new"
  measure >>"$work/kept"
done

report() {
  sort -n "$2" | awk -v name="$1" '
    { wall[NR] = $1; rss[NR] = $2; if ($2 > peak) peak = $2 }
    END {
      n = NR; median = (n % 2) ? wall[(n + 1) / 2] : (wall[n / 2] + wall[n / 2 + 1]) / 2
      printf "%s: %d runs, wall median %.0f ms, fastest %.0f ms, slowest %.0f ms; peak resident memory %.1f MB at most\n",
        name, n, median * 1000, wall[1] * 1000, wall[n] * 1000, peak / 1024
    }'
  sort -n -k2 "$2" | awk -v name="$1" '{ rss[NR] = $2 } END { n = NR; printf "%s: peak resident memory median %.1f MB\n", name, ((n % 2) ? rss[(n + 1) / 2] : (rss[n / 2] + rss[n / 2 + 1]) / 2) / 1024 }'
}
report "Cold start, new data folder" "$work/new"
report "Cold start, data folder kept" "$work/kept"
