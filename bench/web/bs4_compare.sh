#!/usr/bin/env bash
# Channel-details extraction from the saved preview pages: ours against BeautifulSoup with
# lxml (Debian's python3-bs4 and python3-lxml, run by Debian's own interpreter, which sees
# Debian's packages). Both run here, one after the other, in this one run; prints pages per
# second of each and our speed / theirs.
# WRENFOLD_BENCH_BUILD names the optimised build folder (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${WRENFOLD_BENCH_BUILD:-build/bench}
fixtures=${WRENFOLD_FIXTURE_DIR:-$(pwd)/tests/fixtures}
ours=$("$build/bench/web/bench_web_extract" --benchmark_filter='^extract/' | grep '^extract ')
theirs=$(/usr/bin/python3 bench/web/extract_bs4.py "$fixtures/telegram")
printf '%-30s %12s %12s %12s\n' page ours/s bs4/s ours/bs4
awk 'NR == FNR { ours[$2] = $3; next }
     ($2 in ours) && $3 > 0 { printf "%-30s %12.0f %12.0f %12.1f\n", $2, ours[$2], $3, ours[$2] / $3 }' \
  <(printf '%s\n' "$ours") <(printf '%s\n' "$theirs")
