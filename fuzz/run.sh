#!/usr/bin/env bash
# Builds the number reading fuzzer with clang and runs it for a bounded time on a copy of the
# seed corpus; fails on any finding.
# Usage: fuzz/run.sh [seconds]   (default 60)
set -euo pipefail
seconds="${1:-60}"
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh clang libclang-rt-14-dev

cmake -G Ninja -S . -B build/fuzz \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIDEWELL_FUZZ=ON -DTIDEWELL_BUILD_TESTS=OFF -DTIDEWELL_BENCH=OFF
cmake --build build/fuzz --target read_number_fuzz

# The fuzzer adds what it finds interesting to its corpus, so it works on a copy.
work=fuzz/corpus-run
artifacts=build/fuzz/artifacts
rm -rf "$work" "$artifacts"
mkdir -p "$work" "$artifacts"
cp fuzz/corpus/* "$work"/

status=0
build/fuzz/fuzz/read_number_fuzz -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$artifacts"/ "$work" || status=$?

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
  echo "read_number_fuzz found a problem (exit status $status); inputs kept in $artifacts:" >&2
  ls -l "$artifacts" >&2
  exit 1
fi
echo "read_number_fuzz: nothing found in $seconds s"
