#!/usr/bin/env bash
# Cross-builds Tidewell for 64-bit Windows with mingw-w64 and tests it under wine: the unit
# tests, the console tests on a pseudo-terminal (where wine gives the program a console),
# and the end-to-end suite (a Linux program) run against tidewell.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

step() { printf '\n--- %s ---\n' "$*"; }

step "Cross compiler and wine"
bash scripts/install-deps.sh g++-mingw-w64-x86-64 wine wine64 locales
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

step "Wine prefix, made while the cross-build runs"
mkdir -p "$WINEPREFIX"
# A server that stays for the whole check: without it every run starts one of its own,
# which keeps the run's output pipes open for seconds after the run has ended. A server
# left over from an earlier use of this prefix goes first.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Making the prefix mostly waits on wine's own processes; it goes on beside the build.
timeout 300 wineboot -i >/dev/null 2>&1 &
wineboot_pid=$!

step "Cross-build (preset windows)"
cmake --preset windows -DCMAKE_CROSSCOMPILING_EMULATOR="$wine"
cmake --build --preset windows

step "Wine prefix ready"
wait "$wineboot_pid" || { echo "wineboot -i failed to make the prefix $WINEPREFIX"; exit 1; }

step "Unit tests under wine"
# Now and then wine fails to start a program: the start ends with status 1 before the
# program wrote anything, at times with "wine client error:...: sendmsg: Bad file
# descriptor" on stderr. Such a start is tried again, at most three times in all, and
# every retry is printed with what it retries, so that a failure of our own that comes and
# goes cannot pass unseen.
retried=()

# ctest reads the test lists from the test programs, under wine, when it first loads them;
# a failed start there stops ctest before any test runs.
for attempt in 1 2 3; do
  if listing=$(ctest --preset windows --show-only 2>&1); then break; fi
  printf '%s\n' "$listing"
  if ((attempt == 3)); then
    echo "reading the test lists under wine failed three times"
    exit 1
  fi
  echo "RETRY $((attempt + 1)) of 3: reading the test lists under wine failed; reading them again"
  retried+=("reading the test lists")
done

failed_list=build/windows/Testing/Temporary/LastTestsFailed.log
rm -f "$failed_list"
if ! ctest --preset windows; then
  for attempt in 2 3; do
    if [[ ! -s $failed_list ]]; then
      echo "ctest failed without naming a failed test"
      exit 1
    fi
    mapfile -t failed < <(cut -d: -f2- "$failed_list")
    echo "RETRY $attempt of 3 of ${#failed[@]} failed test(s):"
    printf '  %s\n' "${failed[@]}"
    retried+=("${failed[@]}")
    if ctest --preset windows --rerun-failed; then break; fi
    if ((attempt == 3)); then
      echo "unit tests still failing after three attempts"
      exit 1
    fi
  done
fi

step "Console tests on a pseudo-terminal"
# Standard input stays on the terminal and reads from a FIFO that no one writes, so no key
# reaches the console but the ones the tests type; the report goes to a file.
work=$(mktemp -d)
mkfifo "$work/keys"
console_tests="build/windows/src/platform/tidewell_platform_tests.exe"
TIDEWELL_TEST_CONSOLE=1 timeout 300 script -qec \
  "'$wine' '$console_tests' --gtest_filter='WindowsConsoleWithScreenTest.*:WindowsSystemTest.NamesWithC1ControlsAreNotListed' >'$work/console.log' 2>&1" \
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
# The double-byte cases run wine in the Japanese locale, whose code page is 932; localedef
# makes the locale in the build's own folder, and the cases' output bytes show that wine
# took 932 for names, command tail and output.
export TIDEWELL_JA_LOCPATH="$root/build/windows/locales"
mkdir -p "$TIDEWELL_JA_LOCPATH"
localedef -i ja_JP -f UTF-8 "$TIDEWELL_JA_LOCPATH/ja_JP.UTF-8"
cmake --preset release >/dev/null
cmake --build --preset release --target tidewell_e2e_tests
# The suite skips by itself the cases only a POSIX build can pass (FIFOs, symbolic links,
# terminals, case twins, blank arguments, names that are no UTF-8).
TIDEWELL_BINARY="$root/build/windows/tidewell.exe" TIDEWELL_RUNNER="$wine" \
  bash scripts/run-e2e.sh 6 --gtest_brief=1

echo
if ((${#retried[@]} > 0)); then
  echo "Windows checks passed, with retries of:"
  printf '  %s\n' "${retried[@]}"
else
  echo "Windows checks passed."
fi
