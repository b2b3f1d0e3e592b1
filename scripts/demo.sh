#!/usr/bin/env bash
# Builds a small demo directory of node-list issues and runs Tidewell in it once.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${TIDEWELL:-$root/build/release/tidewell}
demo=$root/demo
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
touch -d "2026-11-27 12:00" NODELIST.331
touch -d "2026-12-04 12:00" NODELIST.338
touch -d "2026-12-11 12:00" NODELIST.345
touch -d "2026-12-18 12:00" NODELIST.352
touch -d "2026-12-18 12:00" NODELIST.ZIP
echo "Before: $(ls | tr '\n' ' ')"
echo "Running: tidewell (in $demo)"
status=0
"$binary" || status=$?
echo "Exit status: $status"
echo "After:  $(ls | tr '\n' ' ')"
