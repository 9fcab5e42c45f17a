#!/usr/bin/env bash
# Formats C++ files with clang-format and the repository's .clang-format.
# Usage: scripts/format.sh [--check] [FILE...]
#   Without files: every tracked *.h and *.cpp file. With --check nothing is changed: the files
#   that are not formatted are listed and the exit status is 1 (0 when all are formatted).
set -euo pipefail
check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
case "${1:-}" in
  -h|--help) sed -n '2,5s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) echo "usage: scripts/format.sh [--check] [FILE...]" >&2; exit 2 ;;
esac

files=()
for file in "$@"; do
  [ -f "$file" ] || { echo "scripts/format.sh: no such file: $file" >&2; exit 2; }
  files+=("$(realpath "$file")")
done
cd "$(dirname "$0")/.."
for i in "${!files[@]}"; do files[i]=$(realpath --relative-to=. "${files[i]}"); done
scripts/deps.sh format
if ((${#files[@]} == 0)); then
  while IFS= read -r -d '' file; do files+=("$file"); done < <(git ls-files -z -- '*.h' '*.cpp')
fi
((${#files[@]})) || exit 0

if ! $check; then
  clang-format -i --style=file -- "${files[@]}"
  exit 0
fi
# One run over all the files; each place it would change is a warning naming its file.
unformatted=$(clang-format --style=file --dry-run -- "${files[@]}" 2>&1 >/dev/null |
              sed -nE 's/^(.+):[0-9]+:[0-9]+: (warning|error): .*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted (scripts/format.sh FILE... formats them):" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  exit 1
fi
