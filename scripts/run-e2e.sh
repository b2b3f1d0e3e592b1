#!/usr/bin/env bash
# Runs the end-to-end suite of the release build in parts side by side (GoogleTest's
# shards): `run-e2e.sh PARTS [ARG...]`. Each part has its own log; once all have ended the
# logs are printed in order, and the script fails when any part failed. Most cases spend
# their time waiting on the program they run (a run held inside a system call, a wine or
# DOSBox start), so parts side by side end sooner than one run, even on one processor.
# The environment (TIDEWELL_BINARY, TIDEWELL_RUNNER, ...) and the arguments go to every
# part. The suite must have been built (build/release/tests/e2e/tidewell_e2e_tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

parts=${1:?usage: run-e2e.sh PARTS [ARG...]}
shift
[[ $parts =~ ^[1-9][0-9]*$ ]] || { echo "run-e2e.sh: PARTS must be a positive number, not '$parts'" >&2; exit 2; }
suite=$root/build/release/tests/e2e/tidewell_e2e_tests
[[ -x $suite ]] || { echo "run-e2e.sh: no $suite; build the release preset's tidewell_e2e_tests" >&2; exit 2; }

logs=$(mktemp -d)
pids=()
# A part still running when the script is ended goes with it.
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$logs"' EXIT
for ((part = 0; part < parts; part++)); do
  GTEST_TOTAL_SHARDS=$parts GTEST_SHARD_INDEX=$part "$suite" "$@" >"$logs/$part.log" 2>&1 &
  pids+=($!)
done
failed=()
for ((part = 0; part < parts; part++)); do
  wait "${pids[$part]}" || failed+=($((part + 1)))
done
pids=()
for ((part = 0; part < parts; part++)); do
  echo "--- part $((part + 1)) of $parts ---"
  cat "$logs/$part.log"
done
if ((${#failed[@]} > 0)); then
  echo "run-e2e.sh: the end-to-end suite failed in part(s) ${failed[*]} of $parts"
  exit 1
fi
