#!/usr/bin/env bash
# Counts how often a new issue is lost to a racer (bench/racer.c): in a directory of 100
# older issues and a newest one, the racer waits for the deletion of the first issue the
# run deletes, then moves a new file over the issue K places after it in the run's order.
# The run must delete the older issue or leave the new file; a run after which the new
# file is nowhere lost it.
#
# Usage: bench/racer.sh TIDEWELL DIR RUNS [K]
#   DIR  a scratch directory on the file system to try (emptied by every run)
#   K    how many deletions after the first the racer aims at (default 5)
set -euo pipefail

tidewell=$(realpath "$1")
dir=$2
runs=$3
k=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
racer=$(mktemp -d)/racer
cc -O2 -o "$racer" "$here/racer.c"

lost=0
refused=0
for ((run = 1; run <= runs; run++)); do
  find "$dir" -mindepth 1 -delete
  for i in $(seq 1 100); do
    name=$(printf 'NODELIST.%03d' "$i")
    echo "$i" > "$dir/$name"
    touch -d "@$((1672574400 + i * 86400))" "$dir/$name"
  done
  echo newest > "$dir/NODELIST.999"
  touch -d "2024-03-01 12:00" "$dir/NODELIST.999"
  echo "new issue $run" > "$dir/incoming"
  touch -d "2024-03-02 12:00" "$dir/incoming"
  # The order of the deletions, from a dry run.
  mapfile -t order < <(cd "$dir" && "$tidewell" --dry-run | tr -d '\r' |
    sed -n 's/ would be deleted\.$//p')
  coproc RACER { "$racer" "$dir" "${order[0]}" incoming "${order[k]}"; }
  # shellcheck disable=SC2153  # set by coproc
  racer_pid=$RACER_PID
  read -r _ <&"${RACER[0]}"
  status=0
  (cd "$dir" && "$tidewell" >/dev/null) || status=$?
  kill "$racer_pid" 2>/dev/null || true
  wait "$racer_pid" 2>/dev/null || true
  if ! grep -qsx "new issue $run" "$dir"/* "$dir"/.[!.]* 2>/dev/null; then
    lost=$((lost + 1))
  fi
  if ((status != 0)); then refused=$((refused + 1)); fi
done
echo "$runs runs: new issue lost in $lost, run stopped (53) in $refused"
