#!/usr/bin/env bash
# Runs the end-to-end suite (a Linux program) against TIDEWELL.EXE in DOSBox: each run
# goes through scripts/dosbox-runner.sh, which puts the test's directory on a FAT image,
# runs the program there once and brings its output, exit status and deletions back. The
# suite skips by itself what cannot hold on MS-DOS by design (TIDEWELL_RUNNER_KIND=dos) and
# says why for each case. The suite runs in eight parts side by side (scripts/run-e2e.sh):
# a DOSBox start spends most of a run's time, in a wait of a fixed length that keeps the
# processor busy yet lets other DOSBox starts go on beside it, so eight parts end in about
# half the time of two, even on two processors.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh clang lld dosbox mtools nasm libfast-float-dev lib32stdc++-12-dev libc6-dev-i386
cmake --preset dos >/dev/null
cmake --build --preset dos
cmake --preset release >/dev/null
cmake --build --preset release --target tidewell_e2e_tests

started=$SECONDS
failed=0
TIDEWELL_BINARY="$root/build/dos/TIDEWELL.EXE" TIDEWELL_RUNNER="$root/scripts/dosbox-runner.sh" \
  TIDEWELL_RUNNER_KIND=dos bash scripts/run-e2e.sh "${DOS_E2E_SHARDS:-8}" "$@" || failed=1
echo
echo "check-dos-e2e: the suite ran for $((SECONDS - started)) s in DOSBox"
if ((failed)); then
  echo "check-dos-e2e: failures in the end-to-end suite against TIDEWELL.EXE"
  exit 1
fi
echo "check-dos-e2e: the end-to-end suite passes against TIDEWELL.EXE"
