#!/usr/bin/env bash
# Builds TIDEWELL.EXE with the dos preset and runs it in DOSBox from a FAT16 image: a few
# cases in one DOSBox run, each in a directory of its own, whose output (redirected to a
# file on the image), exit status and remaining files are compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/dos-lib.sh
source scripts/dos-lib.sh

bash scripts/install-deps.sh clang lld dosbox mtools nasm libfast-float-dev
cmake --preset dos >/dev/null
cmake --build --preset dos

scratch=$(mktemp -d)
trap '[[ -n ${KEEP_SCRATCH:-} ]] && echo "scratch kept in $scratch" || rm -rf "$scratch"' EXIT
image=$scratch/disk.img
fat=$(dos_fat "$image")
export TZ=UTC
dos_make_image "$image"
mcopy -i "$fat" build/dos/TIDEWELL.EXE ::/
mmd -i "$fat" ::/OUT

# Critical errors, which DOSBox never raises by itself, come from a test-only resident
# program: CRITQ.COM fails searches (4Eh) for names that start with Q as a drive that is
# not ready (02h); CRITR.COM fails deletions (41h) of names that start with R as a
# write-protected disk (00h).
nasm -f bin -i tests/dos/ -DFUNCTION=0x4E -DLETTER="'Q'" -DERROR=0x02 -o "$scratch/CRITQ.COM" \
  tests/dos/critical_error.asm
nasm -f bin -i tests/dos/ -DFUNCTION=0x41 -DLETTER="'R'" -DERROR=0x00 -o "$scratch/CRITR.COM" \
  tests/dos/critical_error.asm
# CHANGES.COM appends a byte to a file whose name starts with S just after a search step
# found it (the program dates it from the step's record), before the next step, as if
# another program had changed it.
nasm -f bin -i tests/dos/ -DLETTER="'S'" -o "$scratch/CHANGES.COM" tests/dos/change_after_find.asm
# REPLACE.COM, once a search step found ULIST.200 (which the program dates from the
# step's record), replaces it before the next step by the older OLD.TMP under the same
# name in a later slot, so that the search yields ULIST.200 again.
nasm -f bin -i tests/dos/ -DTARGET="'ULIST.200'" -DSOURCE="'OLD.TMP'" -DFILLER="'FILLER.TXT'" \
  -o "$scratch/REPLACE.COM" tests/dos/replace_after_find.asm
# SCRDUMP.COM copies the text screen to a file, so that the rows the program leaves on
# the screen can be compared.
# MODE40.COM and MODE80.COM set the 40- and 80-column text modes.
nasm -f bin -i tests/dos/ -o "$scratch/SCRDUMP.COM" tests/dos/screen_dump.asm
nasm -f bin -i tests/dos/ -DMODE=1 -o "$scratch/MODE40.COM" tests/dos/video_mode.asm
nasm -f bin -i tests/dos/ -DMODE=3 -o "$scratch/MODE80.COM" tests/dos/video_mode.asm
mcopy -i "$fat" "$scratch"/{CRITQ,CRITR,CHANGES,REPLACE,SCRDUMP,MODE40,MODE80}.COM ::/

# A case: a directory on the image, and the command that runs in it (from the root when
# the case's directory is given in the command tail).
cases=()
batch=$'@echo off\r\nC:\\CRITQ.COM\r\nC:\\CRITR.COM\r\nC:\\CHANGES.COM\r\nC:\\REPLACE.COM\r\n'
add_case() {  # name, directory to run in, command tail[, screen or screen40]
  cases+=("$1")
  local redirect=" > C:\\OUT\\$1.TXT"
  # The screen cases start on a clear screen: DOSBox's CLS sets 80 columns, so the
  # 40-column case clears it by setting its mode.
  case ${4:-} in
    screen) batch+=$'cls\r\n' ;;
    screen40) batch+=$'C:\\MODE40.COM\r\n' ;;
  esac
  if [[ -n ${4:-} ]]; then redirect=""; fi
  batch+="cd $2"$'\r\n'"C:\\TIDEWELL.EXE$3$redirect"$'\r\n'
  batch+="call C:\\LEVEL.BAT C:\\OUT\\$1.LVL"$'\r\n'
  if [[ -n ${4:-} ]]; then batch+="C:\\SCRDUMP.COM C:\\OUT\\$1.SCR"$'\r\n'; fi
  if [[ ${4:-} == screen40 ]]; then batch+=$'C:\\MODE80.COM\r\n'; fi
}
# Files of a case, created on the host with their last-write dates, then copied in the
# order given (which becomes the FAT directory's order), dates kept.
make_files() {  # directory, then name=date pairs
  local directory=$1 host=$scratch/files/$1
  shift
  mkdir -p "$host"
  mmd -i "$fat" "::/$directory"
  local entry
  for entry in "$@"; do
    printf 'issue %s\r\n' "${entry%%=*}" >"$host/${entry%%=*}"
    touch -d "${entry#*=}" "$host/${entry%%=*}"
    mcopy -m -i "$fat" "$host/${entry%%=*}" "::/$directory/"
  done
}

mmd -i "$fat" ::/EMPTY
add_case EMPTY '\EMPTY' ''
make_files TWO NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
add_case TWO '\TWO' ''
make_files READONLY NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
mattrib -i "$fat" +r ::/READONLY/NODELIST.123
add_case READONLY '\READONLY' ''
# Suffixes read as numbers, by the x87 and the decimal conversion: 1E2, 5D1 and 12A are
# issues (the newest kept), 000 and ZIP are not (left alone); 1E9 is too large (6 at 0).
make_files NUMBERS NODELIST.1E2='2026-05-01 12:00' NODELIST.5D1='2026-05-02 12:00' \
  NODELIST.12A='2026-05-03 12:00' NODELIST.000='2026-05-09 12:00' NODELIST.ZIP='2026-05-09 12:00'
add_case NUMBERS '\NUMBERS' ''
make_files OVERFLOW NODELIST.123='2026-05-01 12:00' NODELIST.1E9='2026-05-02 12:00'
add_case OVERFLOW '\OVERFLOW' ''
# A hidden or system issue takes no part: it is neither kept nor deleted.
make_files HIDDEN NODELIST.123='2026-05-01 12:00' NODELIST.124='2026-05-02 12:00' \
  NODELIST.130='2026-05-08 12:00' NODELIST.131='2026-05-09 12:00'
mattrib -i "$fat" +h ::/HIDDEN/NODELIST.123
mattrib -i "$fat" +s ::/HIDDEN/NODELIST.131
add_case HIDDEN '\HIDDEN' ''
# A directory part in the command tail: the search, the dating and the deletion all
# happen in that directory, not in the current one.
make_files ELSEWHER NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
add_case ELSEWHER '\' ' \ELSEWHER\nodelist'
# A drive with no directory: the drive's current directory.
make_files DRIVE NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
add_case DRIVE '\DRIVE' ' c:nodelist'
# Output to the screen, through the video BIOS, at 80 and at 40 columns: the screen's
# rows are compared. At 40 columns the banner is carried on to a second row, and the
# failure report's line is exactly 40 characters before the fit rule's line end, which
# must take one row.
make_files SCREEN NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
add_case SCREEN '\SCREEN' '' screen
make_files SCREEN40 NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
mattrib -i "$fat" +r ::/SCREEN40/NODELIST.123
add_case SCREEN40 '\SCREEN40' '' screen40
# DOS 2.10: files are opened with mode 00h, and the critical-error handler answers
# "ignore".
make_files DOS2 NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
batch+=$'ver set 2 10\r\n'
add_case DOS2 '\DOS2' ''
batch+=$'ver set 5 0\r\n'
# A critical error in the search (71 at 0) and in a deletion (70 at 1090).
make_files SEARCHCE QLIST.123='2026-05-01 12:00'
add_case SEARCHCE '\SEARCHCE' ' qlist'
make_files DELETECE RLIST.123='2026-05-01 12:00' RLIST.130='2026-05-08 12:00'
add_case DELETECE '\DELETECE' ' rlist'
# An issue changed after it was dated is not deleted: 53 at 1090.
make_files CHANGED SLIST.123='2026-05-01 12:00' SLIST.130='2026-05-08 12:00'
add_case CHANGED '\CHANGED' ' slist'
# Names that no 8.3 name may have, written into the raw directory entries (as a damaged
# entry or a mounted host folder gives them), are never dated, deleted or reported, even
# when newer than every issue and first in the directory; with nothing else the search
# finds no files.
make_files BADNAMES NODELIST.1X2='2026-05-09 12:00' NODELIST.100='2026-05-01 12:00' \
  NODELIST.1Y2='2026-05-09 12:00' NODELIST.130='2026-05-08 12:00' NODELIST.1Z2='2026-05-09 12:00'
dos_patch_entry_name "$image" 'NODELIST1X2' 'NODELIST1+2'
dos_patch_entry_name "$image" 'NODELIST1Y2' 'NODELIST1*2'
dos_patch_entry_name "$image" 'NODELIST1Z2' 'NODELIST1?2'
add_case BADNAMES '\BADNAMES' ''
make_files ONLYBAD NODELIST.1X3='2026-05-09 12:00'
dos_patch_entry_name "$image" 'NODELIST1X3' 'NODELIST1+3'
add_case ONLYBAD '\ONLYBAD' ''
# The search yields ULIST.200 twice, the newest issue and then, after REPLACE.COM moved an
# older file over it, that file: the name is kept for the first row, and the deletion for
# the second stops with 53 and leaves the file (the older issue between them is deleted
# before).
make_files REPLACED ULIST.100='2026-01-01 12:00' ULIST.200='2026-06-01 12:00' \
  ULIST.150='2026-02-01 12:00' OLD.TMP='2026-03-01 12:00'
add_case REPLACED '\REPLACED' ' ulist'
# Two raw entries of each of two names, each pair alike in date, time, size and
# attributes: seeing a name again as the same file changes nothing, so both rows of the
# newest are kept and the first older one is deleted; the second row of that name then
# has no note left (DOS deleted the first entry of the name) and stops with 53.
make_files TWINS NODELIST.130='2026-05-08 12:00' NODELIST.1X0='2026-05-08 12:00' \
  NODELIST.100='2026-05-01 12:00' NODELIST.1X1='2026-05-01 12:00'
dos_patch_entry_name "$image" 'NODELIST1X0' 'NODELIST130'
dos_patch_entry_name "$image" 'NODELIST1X1' 'NODELIST100'
add_case TWINS '\TWINS' ''
# Before DOS 3 the handler answers "ignore": the deletion still fails with the table's
# code. (The resident program then lets the call go on, so the files left say nothing.)
make_files DOS2CE RLIST.123='2026-05-01 12:00' RLIST.130='2026-05-08 12:00'
batch+=$'ver set 2 10\r\n'
add_case DOS2CE '\DOS2CE' ' rlist'
batch+=$'ver set 5 0\r\n'
batch+=$'cd \\\r\n'

printf '%s' "$batch" >"$scratch/T.BAT"
dos_write_level_bat "$scratch/LEVEL.BAT"
mcopy -i "$fat" "$scratch/T.BAT" "$scratch/LEVEL.BAT" ::/

started=$SECONDS
dos_run_dosbox "$scratch" T.BAT 60 || {
  echo "DOSBox did not finish:"
  cat "$scratch/dosbox.log"
  exit 1
}
echo "DOSBox ran for $((SECONDS - started)) s"

mkdir -p "$scratch/results"
mcopy -n -i "$fat" '::/OUT/*' "$scratch/results/"

failures=0
crlf=$'\r\n'
# The banner line, with the version the build was given (the project version's one source).
version=$(sed -n 's/^#define TIDEWELL_SHORT_VERSION "\(.*\)"$/\1/p' build/dos/generated/tidewell_version.h)
banner_line="Tidewell $version  Copyright (c) 2026 the Tidewell developers"
banner="$banner_line$crlf$crlf"
check() {  # case, expected output, expected exit status, expected files left
  local name=$1 output=$2 status=$3 files=$4
  local actual_output actual_status actual_files
  if [[ $output == "-" ]]; then
    actual_output=-
  else
    actual_output=$(cat "$scratch/results/$name.TXT"; printf x)
    actual_output=${actual_output%x}
  fi
  actual_status=$(tr -d ' \r\n' <"$scratch/results/$name.LVL")
  actual_files=$(mdir -a -b -i "$fat" "::/$name" 2>/dev/null | sed 's|.*/||' | tr -d '\r' |
    grep -v '^\.*$' | sort | tr '\n' ' ' || true)
  if [[ $actual_output != "$output" ]]; then
    echo "$name: output differs; expected, then actual:"
    printf '%s' "$output" | od -c | sed 's/^/  /'
    printf '%s' "$actual_output" | od -c | sed 's/^/  /'
    failures=$((failures + 1))
  fi
  if [[ $actual_status != "$status" ]]; then
    echo "$name: exit status $actual_status, expected $status"
    failures=$((failures + 1))
  fi
  if [[ $files != "-" && $actual_files != "$files" ]]; then
    echo "$name: files left: '$actual_files', expected '$files'"
    failures=$((failures + 1))
  fi
}

# The first rows of a screen copy, each without its trailing blanks, joined by "|".
screen_rows() {  # file, columns, rows
  od -An -v -tu1 -w2 "$1" | awk -v columns="$2" -v rows="$3" '
    NR > columns * rows { next }
    { row = row sprintf("%c", $1) }
    NR % columns == 0 {
      sub(/ +$/, "", row)
      joined = joined (NR == columns ? "" : "|") row
      row = ""
    }
    END { print joined }'
}
check_screen() {  # case, columns, expected rows joined by "|"
  local rows
  rows=$(screen_rows "$scratch/results/$1.SCR" "$2" "$(($(tr -cd '|' <<<"$3" | wc -c) + 1))")
  if [[ $rows != "$3" ]]; then
    echo "$1: screen rows differ at $2 columns:"
    echo "  expected: $3"
    echo "  actual:   $rows"
    failures=$((failures + 1))
  fi
}

no_files="$crlf              ** No Files **$crlf$crlf"
read_only="$crlf               Unexpected Error  75  at  1090 $crlf$crlf"
not_found="$crlf               Unexpected Error  53  at  1090 $crlf$crlf"
check EMPTY "$banner$no_files" 0 ""
check TWO "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check READONLY "$banner$read_only" 1 "NODELIST.123 NODELIST.130 "
check ELSEWHER "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check NUMBERS "${banner}NODELIST.12A saved.$crlf" 0 "NODELIST.000 NODELIST.12A NODELIST.ZIP "
check OVERFLOW "$banner$crlf               Unexpected Error  6  at  0 $crlf$crlf" 1 \
  "NODELIST.123 NODELIST.1E9 "
check HIDDEN "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.123 NODELIST.130 NODELIST.131 "
check DRIVE "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check SCREEN - 0 "NODELIST.130 "
check_screen SCREEN 80 "$banner_line||NODELIST.130 saved.|"
check SCREEN40 - 1 "NODELIST.123 NODELIST.130 "
check_screen SCREEN40 40 "${banner_line:0:40}|${banner_line:40}|||               Unexpected Error  75  at| 1090||"
check DOS2 "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check SEARCHCE "$banner$crlf               Unexpected Error  71  at  0 $crlf$crlf" 1 "QLIST.123 "
check DELETECE "$banner$crlf               Unexpected Error  70  at  1090 $crlf$crlf" 1 \
  "RLIST.123 RLIST.130 "
check CHANGED "$banner$crlf               Unexpected Error  53  at  1090 $crlf$crlf" 1 \
  "SLIST.123 SLIST.130 "
# mtools lists the "?" of a name as "_".
check BADNAMES "${banner}NODELIST.130 saved.$crlf" 0 \
  "NODELIST.1*2 NODELIST.1+2 NODELIST.130 NODELIST.1_2 "
check ONLYBAD "$banner$no_files" 0 "NODELIST.1+3 "
check REPLACED "${banner}ULIST.200 saved.$crlf$not_found" 1 "FILLER.TXT ULIST.200 "
check TWINS "${banner}NODELIST.130 saved.${crlf}NODELIST.130 saved.$crlf$not_found" 1 \
  "NODELIST.100 NODELIST.130 NODELIST.130 "
check DOS2CE "$banner$crlf               Unexpected Error  70  at  1090 $crlf$crlf" 1 -

if ((failures > 0)); then
  echo "check-dos: $failures failure(s) in ${#cases[@]} cases"
  exit 1
fi
echo "check-dos: all ${#cases[@]} cases pass in DOSBox (${SECONDS} s in all)"
