#!/usr/bin/env bash
# Cross-builds Tidewell for 64-bit Windows with mingw-w64 and tests it under wine: the unit
# tests, the console tests on a pseudo-terminal (where wine gives the program a console),
# and the end-to-end suite (a Linux program) run against tidewell.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

step() { printf '\n--- %s ---\n' "$*"; }

step "Cross compiler and wine"
bash scripts/install-deps.sh g++-mingw-w64-x86-64 wine wine64
wine=$(command -v wine || command -v wine64)
echo "running Windows programs with $wine"

# One wine prefix of the build's own, quiet, without the .NET and HTML engines that a
# console program never needs. A UTF-8 locale lets wine pass every valid Linux name to
# the program; in the C locale it would fold bytes from 128 up onto other names.
export WINEPREFIX="$root/build/windows/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
# A time zone with daylight saving time, where the machine has one, so that the local
# dates of files are shown to follow the rule of their own day.
if [[ -e /usr/share/zoneinfo/America/New_York ]]; then export TZ=America/New_York; fi

step "Cross-build (preset windows)"
cmake --preset windows -DCMAKE_CROSSCOMPILING_EMULATOR="$wine"
cmake --build --preset windows

step "Wine prefix"
mkdir -p "$WINEPREFIX"
# A server that stays for the whole check: without it every run starts one of its own,
# which keeps the run's output pipes open for seconds after the run has ended. A server
# left over from an earlier use of this prefix goes first.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1

step "Unit tests under wine"
# A test program that wine fails to start under load is run again; a real failure fails
# every time.
ctest --preset windows --repeat until-pass:3

step "Console tests on a pseudo-terminal"
# Standard input stays on the terminal and reads from a FIFO that no one writes, so no key
# reaches the console but the ones the tests type; the report goes to a file.
work=$(mktemp -d)
mkfifo "$work/keys"
console_tests="build/windows/src/platform/tidewell_platform_tests.exe"
TIDEWELL_TEST_CONSOLE=1 timeout 300 script -qec \
  "'$wine' '$console_tests' --gtest_filter='WindowsConsoleWithScreenTest.*' >'$work/console.log' 2>&1" \
  /dev/null <"$work/keys" >/dev/null 2>&1 &
console_pid=$!
exec 3>"$work/keys"
console_status=0
wait "$console_pid" || console_status=$?
exec 3>&-
cat "$work/console.log"
rm -rf "$work"
if ((console_status != 0)); then
  echo "console tests failed (status $console_status)"
  exit 1
fi

step "End-to-end suite against tidewell.exe"
cmake --preset release >/dev/null
cmake --build --preset release --target tidewell_e2e_tests
# The suite skips by itself the cases only a POSIX build can pass (FIFOs, symbolic links,
# terminals, case twins, blank arguments, names that are no UTF-8).
TIDEWELL_BINARY="$root/build/windows/tidewell.exe" TIDEWELL_RUNNER="$wine" \
  build/release/tests/e2e/tidewell_e2e_tests --gtest_brief=1

echo
echo "Windows checks passed."
