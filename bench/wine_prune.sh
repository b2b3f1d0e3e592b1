#!/usr/bin/env bash
# Times tidewell.exe under wine pruning 10^4 issues of which all but one are deleted,
# against `wine cmd /c del` removing the same files, in alternating rounds on fresh hard
# links of one pristine directory; prints each median and their ratio.
#
# Usage: bench/wine_prune.sh [ROUNDS] [WORK_DIR]   (needs build/windows/tidewell.exe)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
work=${2:-/var/tmp/tidewell-wine-bench}
exe="$source_dir/build/windows/tidewell.exe"
[[ -x $exe ]] || { echo "missing $exe: cmake --preset windows && cmake --build --preset windows" >&2; exit 1; }

export WINEPREFIX="$source_dir/build/windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$work"
if [[ ! -d $work/pristine ]]; then
  mkdir "$work/pristine.tmp"
  python3 - "$work/pristine.tmp" <<'PY'
import os, sys
for i in range(1, 10001):
    name = os.path.join(sys.argv[1], f"W{i:07d}.{(i - 1) % 999 + 1:03d}")
    open(name, "w").close()
    os.utime(name, (1e9 + i * 86400, 1e9 + i * 86400))
PY
  mv "$work/pristine.tmp" "$work/pristine"
fi

wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1  # the prefix is ready before anything is timed

# Seconds one command takes in a fresh copy of the pristine directory.
timed() {
  rm -rf "$work/run"
  cp -al "$work/pristine" "$work/run"
  (cd "$work/run" && local start=$(date +%s.%N) && "$@" >/dev/null 2>&1 && local end=$(date +%s.%N) &&
    echo "$end - $start" | bc)
}

tidewell=()
del=()
for ((round = 0; round < rounds; ++round)); do
  tidewell+=("$(timed wine "$exe" '*')")
  left=$(ls "$work/run" | wc -l)
  [[ $left == 1 ]] || { echo "tidewell left $left files, not 1" >&2; exit 1; }
  del+=("$(timed wine cmd /c 'del /q W*.*')")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
t=$(median "${tidewell[@]}")
d=$(median "${del[@]}")
echo "tidewell.exe: median ${t} s over $rounds rounds (${tidewell[*]})"
echo "cmd /c del:   median ${d} s over $rounds rounds (${del[*]})"
echo "ratio: $(echo "scale=2; $t / $d" | bc)"
