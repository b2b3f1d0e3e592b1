#!/usr/bin/env bash
# Runs TIDEWELL.EXE in DOSBox over large directories on a FAT16 image, with all of the
# conventional memory and with nearly none, in one DOSBox run: 2,000 issues of which
# 1,999 are deleted; 1,100 issues under DOS 2.10; 10,000 issues of one day, all kept and
# reported, with about 550 KiB free; and runs that run out of memory (a clean 14 at 0 with
# nothing deleted). Each case's output, exit status and remaining files are compared
# exactly, and a test resident program (CALLS.COM) counts each run's INT 21h calls of the
# directory, file and memory functions and the memory blocks the run still owns at its
# end, which must be none.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/dos-lib.sh
source scripts/dos-lib.sh

bash scripts/install-deps.sh clang lld dosbox mtools nasm libfast-float-dev lib32stdc++-12-dev libc6-dev-i386
dos_build

scratch=$(mktemp -d)
trap '[[ -n ${KEEP_SCRATCH:-} ]] && echo "scratch kept in $scratch" || rm -rf "$scratch"' EXIT
export TZ=UTC
image=$scratch/disk.img
fat=$(dos_fat "$image")
dos_make_image "$image"
exe=build/dos/TIDEWELL.EXE
mcopy -i "$fat" "$exe" ::/
mmd -i "$fat" ::/OUT

# The conventional memory TIDEWELL.EXE takes when it is loaded (its PSP, its load module,
# the paragraphs its header asks for beyond it), from the MZ header, in KiB rounded up.
header=($(od -An -tu2 -N12 "$exe"))
load_bytes=$(((header[2] - 1) * 512 + (header[1] == 0 ? 512 : header[1]) - header[4] * 16))
program_bytes=$((256 + (load_bytes + 15) / 16 * 16 + header[5] * 16))
program_kib=$(((program_bytes + 1023) / 1024))

# README's memory figures for MS-DOS: the program's own KiB, the bytes each issue takes
# beyond it, and the KiB that 10,000 issues need free as MEM shows them. The run checks
# them below: 10,000 issues must run with that much free and fail with 1 KiB less, and
# the other two follow from the header and that figure.
readme_memory=$(tr '\n' ' ' <README.md | tr -s ' ' |
  sed -nE "s/.*about ([0-9]+) bytes each in memory blocks of DOS's beyond the program's own ([0-9.]+) KiB: 10,000 issues need ([0-9]+) KiB free.*/\1 \2 \3/p")
read -r readme_per_issue readme_program readme_need <<<"$readme_memory"
if [[ -z $readme_need ]]; then
  echo "README.md states no memory figures for MS-DOS ('about N bytes each ... 10,000 issues need N KiB free')"
  exit 1
fi

# LEAVEn.COM stays resident with as much memory as leaves n KiB free after it: 552 for
# about 550 KiB free as MEM shows it; then the program and under 3 KiB more, too little
# for one memory block of a table; then the program and 13 KiB, room for three blocks of
# 4 KiB and their headers (4,112 bytes each) but not four; then 120, room for some 1,000
# issues.
starved=$((program_kib + 2))
# LEAVE(need + 2) and LEAVE(need + 1) leave README's figure free as MEM shows it, and
# 1 KiB less (MEM itself shows 2 KiB less than they leave).
need_leave=$((readme_need + 2))
short_leave=$((readme_need + 1))
three_blocks=$((program_kib + 13))
# A figure that two cases share (README's need + 2 may be 552) is made and copied once.
leave_programs=()
for free in $(printf '%s\n' 552 "$need_leave" "$short_leave" 120 "$starved" "$three_blocks" | sort -un); do
  nasm -f bin -DFREE="$free" -o "$scratch/LEAVE$free.COM" tests/dos/leave_free.asm
  leave_programs+=("$scratch/LEAVE$free.COM")
done
nasm -f bin -i tests/dos/ -DLOG="'C:\\OUT\\CALLS.LOG'" -o "$scratch/CALLS.COM" \
  tests/dos/call_count.asm
mcopy -i "$fat" "$scratch/CALLS.COM" "${leave_programs[@]}" ::/

# The issues of a case, made on the host and copied in the order of their names (which
# becomes the FAT directory's order): W0000001.001 up, the suffixes 001 to 999 over and
# over. `days` 1: all last written on one day, all kept; `days` n: n days in shuffled
# order, the issues of the newest kept. The kept names go to <case>.kept, one a line.
make_issues() {  # case, count, days
  local host=$scratch/files/$1
  python3 - "$host" "$2" "$3" <<'PY'
import calendar, os, random, sys
folder, count, days = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder)
rng = random.Random(count * 7 + days)
first = calendar.timegm((1995, 3, 1, 12, 0, 0))
names = [f"W{i:07d}.{(i - 1) % 999 + 1:03d}" for i in range(1, count + 1)]
# Every day occurs, and the newest day's issues lie anywhere in the directory.
when = [i % days for i in range(count)]
rng.shuffle(when)
for name, day in zip(names, when):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f"issue {name}\r\n")
    os.utime(path, (first + day * 86400,) * 2)
with open(folder + ".kept", "w") as f:
    f.write("".join(name + "\n" for name, day in zip(names, when) if day == days - 1))
PY
  mmd -i "$fat" "::/$1"
  (cd "$host" && ls | xargs sh -c 'mcopy -m -i "$0" "$@" "::/'"$1"'/"' "$fat")
}

cases=()
batch=$'@echo off\r\nC:\\CALLS.COM\r\n'
add_case() {  # case, command tail
  cases+=("$1")
  batch+="echo $1>>C:\\OUT\\CALLS.LOG"$'\r\n'"cd \\$1"$'\r\n'
  batch+="C:\\TIDEWELL.EXE$2 > C:\\OUT\\$1.TXT"$'\r\n'"call C:\\LEVEL.BAT C:\\OUT\\$1.LVL"$'\r\n'
}

# With all of the memory: 2,000 issues, 1,999 deleted in one run.
make_issues DEL2000 2000 2000
add_case DEL2000 ' *'
# Under DOS 2.10, which has the memory functions too: 1,100 issues on 40 days, the 27 of
# the newest kept.
make_issues DOS2 1100 40
batch+=$'ver set 2 10\r\n'
add_case DOS2 ' *'
batch+=$'ver set 5 0\r\n'
# With about 550 KiB free: 10,000 issues of one day, all kept and reported.
make_issues BIG 10000 1
batch+=$'C:\\LEAVE552.COM\r\nmem > C:\\OUT\\MEM552.TXT\r\n'
add_case BIG ' *'
# The same 10,000 issues with README's figure free, and with 1 KiB less.
for run in NEED SHORT; do
  leave=$need_leave
  [[ $run == SHORT ]] && leave=$short_leave
  batch+="C:\\LEAVE$leave.COM"$'\r\n'"mem > C:\\OUT\\MEM$run.TXT"$'\r\n'
  batch+="cd \\BIG"$'\r\n'"C:\\TIDEWELL.EXE * > C:\\OUT\\$run.TXT"$'\r\n'
  batch+="call C:\\LEVEL.BAT C:\\OUT\\$run.LVL"$'\r\n'
done
# With room for some 1,000 issues: 2,000 are too many, and none is deleted.
make_issues FULL 2000 2000
batch+=$'C:\\LEAVE120.COM\r\n'
add_case FULL ' *'
# With three blocks, the identity notes alone run out: the first issue takes one for the
# notes (186 of 22 bytes), one for their index and one for the candidates (195 of 21
# bytes); the index is built anew at the 49th and the 97th in the block it gives back;
# the notes' second block, for the 187th issue, is the fourth, which cannot be had, while
# the candidates still have room for all 190. Nothing is deleted: an issue whose identity
# cannot be noted could not be deleted safely.
make_issues NOTESOUT 190 190
batch+="C:\\LEAVE$three_blocks.COM"$'\r\n'
add_case NOTESOUT ' *'
# With no memory block to be had at all: not even the first issue can be noted.
make_issues NOBLOCK 3 3
batch+="C:\\LEAVE$starved.COM"$'\r\n'
add_case NOBLOCK ' *'
batch+=$'cd \\\r\n'

dos_run_batch "$scratch" "$fat" "$batch" 600 20 || exit 1

failures=0
fail() {
  echo "$*"
  failures=$((failures + 1))
}
crlf=$'\r\n'
version=$(sed -nE 's/^project\(tidewell VERSION ([0-9]+)\.([0-9]+).*/\1.\2/p' CMakeLists.txt)
banner="Tidewell $version  Copyright (c) 2026 the Tidewell developers$crlf$crlf"
out_of_memory="$crlf               Unexpected Error  14  at  0 $crlf$crlf"
# The report of exhausted memory and its explanation, which names the issue being dated
# (when its note found no room) or recorded as a candidate, without the line end.
out_of_memory_at() {  # "date" or "record", issue
  if [[ $1 == date ]]; then
    printf '%sThe date of %s could not be read: the run has no memory left for it; nothing was deleted.' "$out_of_memory" "$2"
  else
    printf '%s%s could not be recorded: the run has no memory left for it; nothing was deleted.' "$out_of_memory" "$2"
  fi
}
# The step and the issue an explanation names, from a case's output.
named_issue() {  # case
  tr -d '\r' <"$scratch/results/$1.TXT" |
    sed -nE 's/^The date of (W[0-9]{7}\.[0-9]{3}) could not be read: .*/date \1/p; s/^(W[0-9]{7}\.[0-9]{3}) could not be recorded: .*/record \1/p'
}

# The names left in a case's directory, one a line, in the order of their names.
files_left() {  # case
  mdir -a -b -i "$fat" "::/$1" 2>/dev/null | sed 's|.*/||' | tr -d '\r' | grep -v '^\.*$' |
    LC_ALL=C sort || true
}
# The counts CALLS.COM logged for a case's run: "name=count" words, counts in decimal.
calls_of() {  # case
  tr -d '\r' <"$scratch/results/CALLS.LOG" | grep -A1 -x "$1" | tail -1 |
    tr ' ' '\n' | while IFS== read -r name count; do echo "$name=$((16#$count))"; done
}
check() {  # case, expected output, status, expected files (one a line), expected calls
  local name=$1 output=$2 status=$3 files=$4 calls=$5
  local actual
  actual=$(cat "$scratch/results/$name.TXT"; printf x)
  actual=${actual%x}
  if [[ $actual != "$output" ]]; then
    fail "$name: output differs ($(printf '%s' "$output" | wc -c) bytes expected," \
      "$(printf '%s' "$actual" | wc -c) written); first difference:"
    cmp <(printf '%s' "$output") <(printf '%s' "$actual") | sed 's/^/  /' || true
  fi
  actual=$(tr -d ' \r\n' <"$scratch/results/$name.LVL")
  [[ $actual == "$status" ]] || fail "$name: exit status $actual, expected $status"
  actual=$(files_left "$name")
  if [[ $actual != "$files" ]]; then
    fail "$name: $(wc -l <<<"$actual") files left, expected $(wc -l <<<"$files"):"
    diff <(echo "$files") <(echo "$actual") | head -5 | sed 's/^/  /'
  fi
  local counts want
  counts=$(calls_of "$name")
  for want in $calls; do
    if [[ $want == *'>'* ]]; then
      grep -qx "${want%%>*}=.*" <<<"$counts" &&
        (($(grep -x "${want%%>*}=.*" <<<"$counts" | cut -d= -f2) > ${want#*>})) ||
        fail "$name: calls: wanted ${want}, logged $(tr '\n' ' ' <<<"$counts")"
    elif ! grep -qx "$want" <<<"$counts"; then
      fail "$name: calls: wanted $want, logged $(tr '\n' ' ' <<<"$counts")"
    fi
  done
}
# The report of a run that keeps the issues named in <case>.kept, into `report`.
saved_report() {  # case
  report=$(printf '%s' "$banner" && sed 's/$/ saved.\r/' "$scratch/files/$1.kept" && printf x)
  report=${report%x}
}
all_files() { (cd "$scratch/files/$1" && ls | LC_ALL=C sort); }

# Every run: no open, date query or close (the dates come from the search's records),
# one transfer record set for the search and one for the look-ups, the one DOS gave the
# program noted at its start and put back at its end, no memory block left.
# A deleted issue costs its search step, one look-up by name before it goes, and the
# deletion: the look-ups are the search's own 4Eh and one a deletion.
common="3D=0 3E=0 57=0 2F=1 LEFT=0"
saved_report DEL2000
check DEL2000 "$report" 0 "$(cat "$scratch/files/DEL2000.kept")" \
  "$common 1A=3 4E=2000 4F=2000 41=1999 48>0"
saved_report DOS2
check DOS2 "$report" 0 "$(cat "$scratch/files/DOS2.kept")" \
  "$common 1A=3 4E=1074 4F=1100 41=1073 48>0"
saved_report BIG
check BIG "$report" 0 "$(all_files BIG)" "$common 1A=2 4E=1 4F=10000 41=0 48>100"
read -r full_step full_issue <<<"$(named_issue FULL)"
grep -qx "$full_issue" <(all_files FULL) || fail "FULL: the explanation names no issue of it: '$full_issue'"
check FULL "$banner$(out_of_memory_at "$full_step" "$full_issue")$crlf" 1 "$(all_files FULL)" "$common 41=0 48>0"
check NOBLOCK "$banner$(out_of_memory_at date W0000001.001)$crlf" 1 "$(all_files NOBLOCK)" \
  "$common 41=0 48=0"

# README's figures: 10,000 issues run with the figure free and not with 1 KiB less; the
# program's own KiB come from its header, and the bytes of an issue from the two.
free_of() {  # case
  tr -d '\r' <"$scratch/results/MEM$1.TXT" | sed -nE 's/^ *([0-9]+) Kb free conventional.*/\1/p'
}
[[ $(free_of NEED) == "$readme_need" ]] ||
  fail "NEED: MEM shows $(free_of NEED) KiB free, not README's $readme_need"
[[ $(free_of SHORT) == $((readme_need - 1)) ]] ||
  fail "SHORT: MEM shows $(free_of SHORT) KiB free, not $((readme_need - 1))"
saved_report BIG
cmp -s <(printf '%s' "$report") "$scratch/results/NEED.TXT" ||
  fail "NEED: 10,000 issues did not run with README's $readme_need KiB free"
[[ $(tr -d ' \r\n' <"$scratch/results/SHORT.LVL") == 1 ]] && grep -q 'Unexpected Error  14' "$scratch/results/SHORT.TXT" ||
  fail "SHORT: 10,000 issues ran with $((readme_need - 1)) KiB free too: README's $readme_need is not the least"
program_tenths=$(((program_bytes * 10 + 512) / 1024))
program_figure=$((program_tenths / 10)).$((program_tenths % 10))
per_issue=$(((readme_need * 1024 - program_bytes + 5000) / 10000))
[[ $program_figure == "$readme_program" && $per_issue == "$readme_per_issue" ]] ||
  fail "README's memory figures are not the build's: it says 'about $readme_per_issue bytes each" \
    "... the program's own $readme_program KiB'; the build gives 'about $per_issue bytes each" \
    "in memory blocks of DOS's beyond the program's own $program_figure KiB: 10,000 issues" \
    "need $readme_need KiB free'"
# The run ends at the 187th issue, the notes' block (the candidates' would be the 196th).
read -r notes_step notes_issue <<<"$(named_issue NOTESOUT)"
grep -qx "$notes_issue" <(all_files NOTESOUT) || fail "NOTESOUT: the explanation names no issue of it: '$notes_issue'"
check NOTESOUT "$banner$(out_of_memory_at "$notes_step" "$notes_issue")$crlf" 1 "$(all_files NOTESOUT)" "$common 41=0 4E=1 4F=186"
memory=$(tr -d '\r' <"$scratch/results/MEM552.TXT" | sed -nE 's/^ *([0-9]+) Kb free conventional.*/\1/p')
((memory >= 545 && memory <= 555)) || fail "BIG: $memory KiB free, not about 550"

if ((failures > 0)); then
  echo "check-dos-capacity: $failures failure(s) in ${#cases[@]} cases"
  exit 1
fi
echo "check-dos-capacity: all ${#cases[@]} cases pass in DOSBox (${SECONDS} s in all)"
