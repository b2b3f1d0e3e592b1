#!/usr/bin/env bash
# Checks the keys of TIDEWELL.EXE in DOSBox: DOSBox runs on a virtual X display (Xvfb),
# and xdotool types into its window while a batch file on a FAT16 image runs the cases.
# The batch tells the host where it is by creating files on a mounted host folder (D:).
#
# 1. The key prompt: a test build whose heap is too small for the first text ends the
#    run with the untrapped message; with both streams on the console it shows the key
#    prompt. Keys typed before the program starts (a, Ctrl+C, b) must be discarded, and
#    the one key typed once the prompt waits must end the run: nothing is left in the
#    keyboard buffer, the screen shows the prompt, and nothing is echoed.
# 2. Ctrl+C and Ctrl+Break pressed over and over from the start to the end of a run that
#    deletes 399 issues, with DOS's interrupt-key checking on: the run neither stops nor
#    writes anything for them, deletes what it should, and puts the checking back on.
#    DOSBox itself acts on neither key, so a test-only resident program (BRKEMU.COM)
#    gives it DOS's handling of them; the run must leave it nothing to act on.
# 3. The same under a harsher DOS that raises INT 23h at every call while the program's
#    own handler is in place: the handler keeps the run going.
#
# Only the start of DOSBox (its window appearing) and a session whose typed keys did not
# all reach DOSBox (under Xvfb a typed key now and then does not come through) are tried
# again, each in a fresh DOSBox; every other wait has a timeout and fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."

# Exit status 3 of a session: its keys did not reach DOSBox, so it showed nothing.
readonly undelivered_status=3
if [[ -z ${TIDEWELL_KEYS_SESSION:-} ]]; then
  for session in 1 2 3; do
    status=0
    TIDEWELL_KEYS_SESSION=$session bash "$0" "$@" || status=$?
    ((status == undelivered_status)) || exit "$status"
    echo "check-dos-keys: the keys typed did not reach DOSBox in session $session"
  done
  exit 1
fi
# shellcheck source=scripts/dos-lib.sh
source scripts/dos-lib.sh

bash scripts/install-deps.sh clang lld dosbox mtools nasm libfast-float-dev lib32stdc++-12-dev libc6-dev-i386 xvfb xdotool
cmake --preset dos >/dev/null
cmake --build --preset dos

scratch=$(mktemp -d)
xvfb_pid=""
dosbox_pid=""
stop() {  # process id: ends it and waits for it
  if [[ -n $1 ]] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$dosbox_pid"
  stop "$xvfb_pid"
  if [[ -n ${KEEP_SCRATCH:-} ]]; then echo "scratch kept in $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

# Waits until a file exists; false after the timeout.
wait_for() {  # path, timeout in seconds
  local deadline=$((SECONDS + $2))
  while [[ ! -e $1 ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

# The X display: Xvfb picks a free one and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $scratch/display ]] && break
  sleep 0.05
done
[[ -s $scratch/display ]] || { echo "check-dos-keys: Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$scratch/display")

export TZ=UTC
image=$scratch/disk.img
fat=$(dos_fat "$image")
dos_make_image "$image"
nasm -f bin -o "$scratch/BRKEMU.COM" tests/dos/break_keys.asm
nasm -f bin -o "$scratch/KEYTEST.COM" tests/dos/key_test.asm
nasm -f bin -o "$scratch/BRKFLAG.COM" tests/dos/break_flag.asm
nasm -f bin -o "$scratch/SCRDUMP.COM" tests/dos/screen_dump.asm
dos_write_level_bat "$scratch/LEVEL.BAT"
mcopy -i "$fat" build/dos/TIDEWELL.EXE build/dos/test/TINYHEAP.EXE "$scratch"/{BRKEMU,KEYTEST,BRKFLAG,SCRDUMP}.COM \
  "$scratch/LEVEL.BAT" ::/
mmd -i "$fat" ::/OUT ::/PROMPT
# Two directories of 400 issues, a day apart, oldest first: each run keeps NODELIST.400.
first_day=$(date -d '2025-01-01 12:00' +%s)
for directory in MANY MANY2; do
  mkdir -p "$scratch/files/$directory"
  mmd -i "$fat" "::/$directory"
  names=()
  for ((n = 1; n <= 400; n++)); do
    name=$(printf 'NODELIST.%03d' "$n")
    printf 'issue %s\r\n' "$name" >"$scratch/files/$directory/$name"
    touch -d "@$((first_day + n * 86400))" "$scratch/files/$directory/$name"
    names+=("$scratch/files/$directory/$name")
  done
  mcopy -m -i "$fat" "${names[@]}" "::/$directory/"
done

sync_dir=$scratch/sync
batch=$'@echo off\r\ncls\r\nC:\\BRKEMU.COM D:\\PROMPT.MRK\r\nC:\\BRKFLAG.COM 1\r\n'
# 1. The key prompt.
batch+=$'cd \\PROMPT\r\necho x>D:\\KEYS.GO\r\nC:\\KEYTEST.COM W 3\r\n'
batch+=$'call C:\\LEVEL.BAT C:\\OUT\\WAITED.LVL\r\nC:\\TINYHEAP.EXE\r\n'
batch+=$'call C:\\LEVEL.BAT C:\\OUT\\PROMPT.LVL\r\nC:\\KEYTEST.COM R C:\\OUT\\PROMPT.KEY\r\n'
batch+=$'C:\\SCRDUMP.COM C:\\OUT\\PROMPT.SCR\r\necho x>D:\\KEYS.END\r\n'
# 2 and 3. A run with Ctrl+C and Ctrl+Break: one of each typed before it starts (KEYTEST W
# waits until the Ctrl+C is in the buffer), more during it.
key_run() {  # run number, directory, KEYTEST's arming letter, redirection of the output
  batch+="C:\\BRKFLAG.COM 1"$'\r\n'"cd \\$2"$'\r\n'"echo x>D:\\TYPE$1.GO"$'\r\n'
  batch+="C:\\KEYTEST.COM W 1"$'\r\n'"call C:\\LEVEL.BAT C:\\OUT\\TYPED$1.LVL"$'\r\n'
  batch+="C:\\KEYTEST.COM $3"$'\r\n'"echo x>D:\\RUN$1.GO"$'\r\n'"C:\\TIDEWELL.EXE$4"$'\r\n'
  batch+="echo x>D:\\RUN$1.END"$'\r\n'"call C:\\LEVEL.BAT C:\\OUT\\RUN$1.LVL"$'\r\n'
  batch+="C:\\KEYTEST.COM R C:\\OUT\\RUN$1.KEY"$'\r\n'
}
# Under DOS's rules, output to the screen.
batch+=$'cls\r\n'
key_run 1 MANY D ""
batch+=$'C:\\SCRDUMP.COM C:\\OUT\\RUN1.SCR\r\n'
# Under the harsher DOS, output to a file.
key_run 2 MANY2 A " > C:\\OUT\\RUN2.TXT"
batch+=$'cd \\\r\n'
printf '%s' "$batch" >"$scratch/T.BAT"
mcopy -i "$fat" "$scratch/T.BAT" ::/
cp "$image" "$scratch/fresh.img"

# Starts DOSBox on a fresh copy of the image and finds its window: WINDOW is set, or
# false when no window came.
start_dosbox() {
  stop "$dosbox_pid"
  cp "$scratch/fresh.img" "$image"
  rm -rf "$sync_dir" "$scratch/home"
  mkdir -p "$sync_dir" "$scratch/home"
  printf '[cpu]\ncycles=fixed 100000\n[sdl]\noutput=surface\n' >"$scratch/dosbox.conf"
  (cd "$scratch" && exec env HOME="$scratch/home" SDL_AUDIODRIVER=dummy timeout 120 dosbox \
    -conf dosbox.conf -c "imgmount c disk.img -size 512,63,16,64 -t hdd" -c "mount d $sync_dir" \
    -c "c:" -c "call T.BAT" -c "exit" >"$scratch/dosbox.log" 2>&1) &
  dosbox_pid=$!
  WINDOW=$(timeout 10 xdotool search --sync --class dosbox 2>/dev/null | head -n 1) || true
  [[ -n $WINDOW ]] || return 1
  # The keys go through the X server's test extension to the window that has the input
  # focus, as a keyboard's would. xdotool would send them to a window without the focus
  # as synthetic events instead, and which of the two it does would then depend on where
  # the pointer happens to be.
  timeout 10 xdotool mousemove --window "$WINDOW" 8 8 windowfocus --sync "$WINDOW" 2>/dev/null
}
keys() {  # xdotool key names, typed into the focused window: DOSBox's
  xdotool key "$@" 2>/dev/null
}

started=$SECONDS
attempt=1
until start_dosbox; do
  if ((attempt == 3)); then
    echo "check-dos-keys: no DOSBox window after $attempt starts"
    cat "$scratch/dosbox.log"
    exit 1
  fi
  attempt=$((attempt + 1))
done

failures=0
fail() {
  echo "check-dos-keys: $*"
  failures=$((failures + 1))
}
undelivered=0
lost() {  # a failure of the typing, not of the program
  fail "$*"
  undelivered=$((undelivered + 1))
}
abandon() {
  fail "$*"
  echo "DOSBox's log:"
  cat "$scratch/dosbox.log"
  exit 1
}

# 1. Keys before the prompt, then one key at the prompt. The prompt's wait starts with
# function 0Ch, at which BRKEMU.COM creates PROMPT.MRK; a short pause lets DOS discard
# the keys typed before, then one key is typed.
wait_for "$sync_dir/KEYS.GO" 20 || abandon "the batch did not start"
keys a ctrl+c b
wait_for "$sync_dir/PROMPT.MRK" 15 || abandon "the key prompt did not start waiting"
sleep 0.3
[[ ! -e $sync_dir/KEYS.END ]] || abandon "the run ended before a key was typed at the prompt"
keys x
wait_for "$sync_dir/KEYS.END" 10 || abandon "one key typed at the prompt did not end the run"

# 2 and 3. Ctrl+Break (Ctrl with the Pause key) and Ctrl+C once before the run, then in
# turn from the moment the batch starts the run until it has ended.
press_during() {  # run number; sets presses
  wait_for "$sync_dir/TYPE$1.GO" 20 || abandon "the batch did not get to run $1"
  keys ctrl+Pause ctrl+c
  wait_for "$sync_dir/RUN$1.GO" 20 || abandon "the batch did not start run $1"
  presses=0
  local deadline=$((SECONDS + 30))
  while [[ ! -e $sync_dir/RUN$1.END ]]; do
    ((SECONDS < deadline)) || abandon "run $1 did not end within 30 s"
    keys ctrl+Pause
    sleep 0.03
    keys ctrl+c
    sleep 0.03
    presses=$((presses + 1))
  done
  # A few presses of each kind must have come while the run went on.
  ((presses >= 5)) || fail "run $1 ended after $presses presses of each key; too short to tell"
}
press_during 1
run1_presses=$presses
press_during 2
run2_presses=$presses

wait "$dosbox_pid" 2>/dev/null || true
dosbox_pid=""
echo "DOSBox ran for $((SECONDS - started)) s (start $attempt); $run1_presses and $run2_presses presses of each key"

results=$scratch/results
mkdir -p "$results"
mcopy -n -i "$fat" '::/OUT/*' "$results/"

value() {  # result file: its text without blanks and line ends
  tr -d ' \r\n' <"$results/$1" 2>/dev/null || echo missing
}
expect() {  # what, actual, expected
  [[ $2 == "$3" ]] || fail "$1: '$2', expected '$3'"
}
# A key report's fields, such as C=3 K=0 B=12 I=0 F=1, as name=value words.
field() {  # report file, field name
  tr -d '\r\n' <"$results/$1" 2>/dev/null | tr ' ' '\n' | sed -n "s/^$2=//p"
}
# The first rows of a screen copy (80 columns), each without its trailing blanks, joined
# by "|".
screen_rows() {  # file, rows
  od -An -v -tu1 -w2 "$results/$1" | awk -v rows="$2" '
    NR > 80 * rows { next }
    { row = row sprintf("%c", $1) }
    NR % 80 == 0 { sub(/ +$/, "", row); joined = joined (NR == 80 ? "" : "|") row; row = "" }
    END { print joined }'
}
left() {  # directory on the image: its entries, joined by blanks
  mdir -a -b -i "$fat" "::/$1" 2>/dev/null | sed 's|.*/||' | tr -d '\r' | grep -v '^\.*$' | sort |
    tr '\n' ' ' || true
}

version=$(sed -n 's/^#define TIDEWELL_SHORT_VERSION "\(.*\)"$/\1/p' build/dos/generated/tidewell_version.h)
banner="Tidewell $version  Copyright (c) 2026 the Tidewell developers"
crlf=$'\r\n'

# KEYTEST W ends with 1 when the keys typed did not all come: the typing failed.
[[ $(value WAITED.LVL) == 0 ]] || lost "the keys typed before the prompt did not all reach DOSBox (KEYTEST W: $(value WAITED.LVL))"
expect "the untrapped run's exit status" "$(value PROMPT.LVL)" 1
for name in C K B I; do
  expect "the prompt's report: $name" "$(field PROMPT.KEY "$name")" 0
done
expect "the prompt's report: F" "$(field PROMPT.KEY F)" 1
expect "the screen after the prompt" "$(screen_rows PROMPT.SCR 8)" \
  "$banner|||Out of string space in line 0 of module TIDEWELL at address 1C5A:0000||Hit any key to return to system||"

[[ $(value TYPED1.LVL) == 0 ]] || lost "the keys typed before run 1 did not all reach DOSBox (KEYTEST W: $(value TYPED1.LVL))"
[[ $(value TYPED2.LVL) == 0 ]] || lost "the keys typed before run 2 did not all reach DOSBox (KEYTEST W: $(value TYPED2.LVL))"
expect "RUN1's exit status" "$(value RUN1.LVL)" 0
expect "RUN1's screen" "$(screen_rows RUN1.SCR 4)" "$banner||NODELIST.400 saved.|"
expect "the issues left by RUN1" "$(left MANY)" "NODELIST.400 "
expect "RUN1: INT 23h raised (DOS's checking was off for the run)" "$(field RUN1.KEY I)" 0
expect "RUN1: the interrupt-key checking after the run" "$(field RUN1.KEY F)" 1
# The keys reached DOS: the BIOS put Ctrl+C keys in the buffer (a Ctrl+Break empties it
# again, so what is left there at the end tells nothing), and Ctrl+Break was seen.
(($(field RUN1.KEY T) > 0)) || lost "RUN1: no Ctrl+C key reached DOSBox"
(($(field RUN1.KEY B) > 0)) || lost "RUN1: no Ctrl+Break reached DOSBox"

expect "RUN2's exit status" "$(value RUN2.LVL)" 0
output=$(cat "$results/RUN2.TXT" 2>/dev/null; printf x)
expect "RUN2's output" "${output%x}" "$banner$crlf${crlf}NODELIST.400 saved.$crlf"
expect "the issues left by RUN2" "$(left MANY2)" "NODELIST.400 "
expect "RUN2: the interrupt-key checking after the run" "$(field RUN2.KEY F)" 1
(($(field RUN2.KEY I) > 0)) || fail "RUN2: the harsher DOS never raised INT 23h"
(($(field RUN2.KEY T) > 0)) || lost "RUN2: no Ctrl+C key reached DOSBox"
(($(field RUN2.KEY B) > 0)) || lost "RUN2: no Ctrl+Break reached DOSBox"

if ((failures > 0)); then
  echo "check-dos-keys: $failures failure(s)"
  echo "key reports: $(cat "$results"/*.KEY | tr -d '\r' | tr '\n' ';')"
  ((failures == undelivered)) && exit "$undelivered_status"
  exit 1
fi
echo "check-dos-keys: the key prompt, Ctrl+C and Ctrl+Break pass in DOSBox (${SECONDS} s in all)"
