#!/usr/bin/env bash
# Runs the end-to-end suite (a Linux program) against TIDEWELL.EXE in DOSBox: each run
# goes through scripts/dosbox-runner.sh, which puts the test's directory on a FAT image,
# runs the program there once and brings its output, exit status and deletions back. The
# suite skips by itself what cannot hold on MS-DOS by design (TIDEWELL_RUNNER_KIND=dos) and
# says why for each case. The suite is split in two halves run side by side, as each run
# spends most of its time starting DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh clang lld dosbox mtools nasm libfast-float-dev lib32stdc++-12-dev libc6-dev-i386
cmake --preset dos >/dev/null
cmake --build --preset dos
cmake --preset release >/dev/null
cmake --build --preset release --target tidewell_e2e_tests

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
shards=${DOS_E2E_SHARDS:-2}
started=$SECONDS
pids=()
for ((shard = 0; shard < shards; shard++)); do
  TIDEWELL_BINARY="$root/build/dos/TIDEWELL.EXE" TIDEWELL_RUNNER="$root/scripts/dosbox-runner.sh" \
    TIDEWELL_RUNNER_KIND=dos GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    build/release/tests/e2e/tidewell_e2e_tests "$@" >"$logs/$shard.log" 2>&1 &
  pids+=($!)
done
failed=0
for ((shard = 0; shard < shards; shard++)); do
  wait "${pids[$shard]}" || failed=1
done
for ((shard = 0; shard < shards; shard++)); do
  echo "--- part $((shard + 1)) of $shards ---"
  cat "$logs/$shard.log"
done
echo
echo "check-dos-e2e: the suite ran for $((SECONDS - started)) s in DOSBox"
if ((failed)); then
  echo "check-dos-e2e: failures in the end-to-end suite against TIDEWELL.EXE"
  exit 1
fi
echo "check-dos-e2e: the end-to-end suite passes against TIDEWELL.EXE"
