#!/usr/bin/env bash
# Builds Tidewell for benchmarking and times it against a shell pipeline and a Python
# script on directories of 10^3 to 10^6 entries (bench/compare.py). Takes about a quarter
# of an hour; the pristine trees (about 2.3 million empty files in all) are built on the
# first run and kept under the bench root for later runs.
#
# Usage: bench/compare.sh [BENCH_ROOT] [compare.py options...]
#   BENCH_ROOT  where the trees live, on a real disk (default /var/tmp/tidewell-bench)
# Needs strace, GNU time (/usr/bin/time) and python3;
# scripts/install-deps.sh strace time installs the first two.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-/var/tmp/tidewell-bench}
shift || true

for tool in strace /usr/bin/time python3 cp find sort awk xargs; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps.sh strace time)" >&2; exit 1; }
done
if [[ $(stat -f -c %T "$(dirname "$root")") == tmpfs ]]; then
  echo "warning: $root is on tmpfs; use a directory on a real disk" >&2
fi

# Binaries of our own, so that other builds in the tree are left alone: the release build
# as shipped (the C++ runtime linked in statically), and for the start-up comparison a
# fully static one and one linked against the shared C++ runtime.
cmake -S "$source_dir" -B "$source_dir/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTIDEWELL_BUILD_TESTS=OFF >/dev/null
cmake --build "$source_dir/build/bench" --target tidewell >/dev/null
cmake -S "$source_dir" -B "$source_dir/build/bench-static" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTIDEWELL_BUILD_TESTS=OFF -DTIDEWELL_BENCH=OFF -DTIDEWELL_STATIC=ON >/dev/null
cmake --build "$source_dir/build/bench-static" --target tidewell >/dev/null
cmake -S "$source_dir" -B "$source_dir/build/bench-shared-runtime" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_TESTS=OFF -DTIDEWELL_BENCH=OFF \
  -DTIDEWELL_STATIC_RUNTIME=OFF >/dev/null
cmake --build "$source_dir/build/bench-shared-runtime" --target tidewell >/dev/null

exec python3 "$source_dir/bench/compare.py" --tidewell "$source_dir/build/bench/tidewell" \
  --root "$root" --source "$source_dir" \
  --empty-binaries "$source_dir/build/bench/tidewell" "$source_dir/build/bench-static/tidewell" \
  "$source_dir/build/bench-shared-runtime/tidewell" "$@"
