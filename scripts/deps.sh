#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing.
# Usage: scripts/deps.sh [build|test|bench|serve|format]
set -euo pipefail
kind=${1:-build}

packages=(cmake ninja-build g++ pkg-config libcurl4-openssl-dev libgumbo-dev libutf8proc-dev
          libsimdjson-dev libcpp-httplib-dev libboost-dev uuid-dev libgtest-dev libgmock-dev libbenchmark-dev
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ccache
          libsqlite3-dev libxxhash-dev libpq-dev libssl-dev zlib1g-dev libre2-dev)
case "$kind" in
  test)  packages+=(chromium fonts-dejavu-core postgresql postgresql-common)
         # Node.js may come from another source than Debian; take Debian's only when absent.
         command -v npm >/dev/null 2>&1 || packages+=(nodejs npm) ;;
  bench) packages+=(python3 python3-bs4 python3-lxml libmodest-dev time postgresql postgresql-common curl) ;;
  # The directory service on a local PostgreSQL cluster (scripts/serve.sh).
  serve) packages+=(postgresql postgresql-common curl) ;;
  # The C++ formatter (scripts/format.sh).
  format) packages+=(clang-format) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
