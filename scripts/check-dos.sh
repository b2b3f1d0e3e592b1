#!/usr/bin/env bash
# Builds TIDEWELL.EXE with the dos preset and runs it in DOSBox from a FAT16 image: a few
# cases in one DOSBox run, each in a directory of its own, whose output (redirected to a
# file on the image), exit status and remaining files are compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/dos-lib.sh
source scripts/dos-lib.sh

bash scripts/install-deps.sh clang lld dosbox mtools nasm libfast-float-dev lib32stdc++-12-dev libc6-dev-i386
dos_build

# The processor check runs first, on any processor: from _start to its message, only
# instructions an 8086 has, apart from SMSW (0F 01 E0), which only a 286 or later reaches.
# Refused: operand- and address-size and FS/GS prefixes, two-byte opcodes, and the 186's
# additions (PUSHA, POPA, BOUND, PUSH and IMUL with immediates, INS, OUTS, shifts by an
# immediate count, ENTER, LEAVE).
elf=build/dos/src/platform/dos/tidewell_dos.elf
message=$(nm "$elf" | awk '$3 == "no_387_message" { print "0x" $1 }')
[[ -n $message ]] || { echo "check-dos: no no_387_message in $elf"; exit 1; }
not_8086=$(objdump -d -m i8086 --start-address=0 --stop-address="$message" "$elf" |
  awk -F'\t' 'NF >= 3 {
    split($2, bytes, " ")
    if (bytes[1] ~ /^(6[0-9a-f]|c[0189])$/ || (bytes[1] == "0f" && $2 !~ /^0f 01 e0 /)) print
  }')
if [[ -n $not_8086 ]]; then
  printf 'check-dos: the processor check uses instructions an 8086 does not have:\n%s\n' "$not_8086"
  exit 1
fi

scratch=$(mktemp -d)
trap '[[ -n ${KEEP_SCRATCH:-} ]] && echo "scratch kept in $scratch" || rm -rf "$scratch"' EXIT

# The build takes libstdc++'s configuration for 32-bit targets; given the 64-bit one beside
# it (the folder above), the configuration must stop and say why, before compiling.
config32=$(grep -o -m1 -- '-isystem [^ ]*/c++/[0-9]*/32 ' build/dos/compile_commands.json |
  sed 's/^-isystem //; s/ $//') ||
  { echo "check-dos: the build does not compile against a 32-bit libstdc++ configuration"; exit 1; }
if refused=$(cmake --preset dos -B "$scratch/refused" -DTIDEWELL_DOS_LIBSTDCXX_CONFIG="${config32%/32}" 2>&1); then
  echo "check-dos: the dos preset configured with the 64-bit libstdc++ configuration ${config32%/32}"
  exit 1
fi
# CMake folds the message's lines.
if ! tr -s '\n ' '  ' <<<"$refused" | grep -q 'configures libstdc++ for another target'; then
  printf 'check-dos: the 64-bit libstdc++ configuration was refused without the reason:\n%s\n' "$refused"
  exit 1
fi
rm -rf "$scratch/refused"

image=$scratch/disk.img
fat=$(dos_fat "$image")
export TZ=UTC
dos_make_image "$image"
mcopy -i "$fat" build/dos/TIDEWELL.EXE ::/
mmd -i "$fat" ::/OUT

# Critical errors, which DOSBox never raises by itself, come from a test-only resident
# program that raises INT 24h as DOS does, for one function and names that start with one
# letter, with the answers that AH allows (08h fail, 10h retry, 20h ignore). Each copy is
# a row: name, function, letter, INT 24h error, answers allowed, and optionally the bits
# OR-ed into AH and the device header's attribute word. "Fail" allowed: Q, a search (4Eh)
# on a drive not ready (02h); R, a deletion (41h) on a write-protected disk (00h). "Fail"
# not allowed: K, the search; J, a find next (4Fh) after an entry starting with J; W, the
# deletion; V, the deletion with no answer allowed but "abort". G, the search with AH bit
# 7 set for a block device (an error of its FAT: still a disk's); Y, the same for a
# character device. (An issue is dated from the record its search step filled, with no
# request of its own to fail.)
critical_programs=(
  "CRITQ 0x4E Q 0x02 0x38"
  "CRITR 0x41 R 0x00 0x38"
  "CRITK 0x4E K 0x02 0x30"
  "CRITJ 0x4F J 0x02 0x30"
  "CRITW 0x41 W 0x00 0x30"
  "CRITV 0x41 V 0x00 0x00"
  "CRITG 0x4E G 0x02 0x38 0x80 0x0000"
  "CRITY 0x4E Y 0x02 0x38 0x80 0x8000"
)
resident=""
for row in "${critical_programs[@]}"; do
  read -r name function letter error allowed device attribute <<<"$row"
  nasm -f bin -DFUNCTION="$function" -DLETTER="'$letter'" -DERROR="$error" -DALLOWED="$allowed" \
    -DDEVICE="${device:-0}" -DATTRIBUTE="${attribute:-0}" \
    -o "$scratch/$name.COM" tests/dos/critical_error.asm
  mcopy -i "$fat" "$scratch/$name.COM" ::/
  resident+="C:\\$name.COM"$'\r\n'
done
# BRKFLAG.COM sets DOS's interrupt-key checking, or gives it as its exit code.
nasm -f bin -o "$scratch/BRKFLAG.COM" tests/dos/break_flag.asm
# CHANGES.COM appends a byte to a file whose name starts with S just after a search step
# found it (the program dates it from the step's record), before the next step, as if
# another program had changed it.
nasm -f bin -i tests/dos/ -DLETTER="'S'" -o "$scratch/CHANGES.COM" tests/dos/change_after_find.asm
# RDONLY.COM reports a file whose name starts with O read-only whenever a search step
# finds it again after the first, as DOS does once another program made it read-only.
nasm -f bin -i tests/dos/ -DLETTER="'O'" -o "$scratch/RDONLY.COM" tests/dos/read_only_after_find.asm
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
# PROBE.COM runs a program and compares the machine's state after it with the state
# before (the transfer record, the x87 control word, the vectors, BREAK, the memory
# blocks): its exit code is the program's when all is as it was, 128 and up otherwise.
nasm -f bin -o "$scratch/PROBE.COM" tests/dos/state_probe.asm
mcopy -i "$fat" "$scratch"/{BRKFLAG,CHANGES,RDONLY,REPLACE,SCRDUMP,MODE40,MODE80,PROBE}.COM ::/
# Test builds: one whose processor check fails after it ran, one whose heap the first text
# exhausts (14 before the trap is armed).
mcopy -i "$fat" build/dos/test/NO387.EXE build/dos/test/TINYHEAP.EXE ::/

# A case: a directory on the image, and the command that runs in it (from the root when
# the case's directory is given in the command tail).
cases=()
batch=$'@echo off\r\n'"$resident"$'C:\\CHANGES.COM\r\nC:\\RDONLY.COM\r\nC:\\REPLACE.COM\r\n'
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
  batch+="cd $2"$'\r\n'"C:\\${program:-TIDEWELL.EXE}$3$redirect"$'\r\n'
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
# Help on the screen, typed in a directory of issues while the root holds one-letter
# issues, which "/?" read as a base name would prune: the usage rows, and every file left.
make_files HELPSCR NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
for entry in A.001='2026-05-01 12:00' B.002='2026-05-08 12:00' X.003='2026-05-02 12:00'; do
  printf 'issue %s\r\n' "${entry%%=*}" >"$scratch/${entry%%=*}"
  touch -d "${entry#*=}" "$scratch/${entry%%=*}"
  mcopy -m -i "$fat" "$scratch/${entry%%=*}" ::/
done
add_case HELPSCR '\HELPSCR' ' /?' screen
# DOS 2.10: files are opened with mode 00h.
make_files DOS2 NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
batch+=$'ver set 2 10\r\n'
add_case DOS2 '\DOS2' ''
batch+=$'ver set 5 0\r\n'
# An issue changed after it was dated is not deleted: 53 at 1090.
make_files CHANGED SLIST.123='2026-05-01 12:00' SLIST.130='2026-05-08 12:00'
add_case CHANGED '\CHANGED' ' slist'
# An issue made read-only after it was dated is refused as read-only: 75, not 53.
make_files LATERO OLIST.123='2026-05-01 12:00' OLIST.130='2026-05-08 12:00'
add_case LATERO '\LATERO' ' olist'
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
# Without a 386 and a 387 the program says so in one line and changes nothing: no file
# deleted, the interrupt-key checking left on.
make_files NO387 NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
batch+=$'C:\\BRKFLAG.COM 1\r\n'
program=NO387.EXE add_case NO387 '\NO387' ''
batch+=$'C:\\BRKFLAG.COM\r\ncall C:\\LEVEL.BAT C:\\OUT\\NO387.BRK\r\n'

# An issue dated after the day after today (DOSBox's clock is the host's) stops the run
# and the dry run before anything is deleted: 30 at 1090.
make_files FUTURE NODELIST.123='2026-05-01 12:00' NODELIST.999='2107-12-31 12:00' \
  NODELIST.130='2026-05-08 12:00'
add_case FUTURE '\FUTURE' ' -n'
# Every kind of run, through PROBE.COM: whatever way the program ends, it leaves DOS's
# transfer record, the x87 control word, the vectors, BREAK and the memory blocks as it
# found them. Below DOS 2.10 it says so and ends at once (on DOS 1 by INT 20h, without an
# exit code), touching nothing.
probe_cases=(
  "PROBERUN TIDEWELL.EXE 5"
  "PROBEDRY TIDEWELL.EXE 5 -n"
  "PROBENOF TIDEWELL.EXE 5 nodiff"
  "PROBEHLP TIDEWELL.EXE 5 /?"
  "PROBEVER TIDEWELL.EXE 5 --version"
  "PROBEFAI TIDEWELL.EXE 5"
  "PROBEFUT TIDEWELL.EXE 5"
  "PROBE14 TINYHEAP.EXE 5"
  "PROBECPU NO387.EXE 5"
  "PROBEDOS TIDEWELL.EXE 2 10"
  "PROBEV20 TIDEWELL.EXE 2 0"
  "PROBEV10 TIDEWELL.EXE 1 0"
)
for row in "${probe_cases[@]}"; do
  read -r name probed major minor_or_tail <<<"$row"
  minor=0
  tail=" $minor_or_tail"
  if [[ $major != 5 ]]; then minor=$minor_or_tail tail=""; fi
  [[ $tail == " " ]] && tail=""
  if [[ $name == PROBEFUT ]]; then
    make_files "$name" NODELIST.123='2026-05-01 12:00' NODELIST.999='2107-12-31 12:00'
  else
    make_files "$name" NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
  fi
  if [[ $name == PROBEFAI ]]; then mattrib -i "$fat" +r "::/$name/NODELIST.123"; fi
  batch+="ver set $major $minor"$'\r\n'
  program="PROBE.COM C:\\$probed" add_case "$name" "\\$name" "$tail"
  batch+=$'ver set 5 0\r\n'
done

# Directory parts of 60 to 90 characters: where a found name's path (qualified from the
# root) would not fit the 80 characters DOS takes, the run finds nothing, and it never
# finds an issue that it then cannot delete. Each case is a row of name, the directory's
# length (with its drive and closing "\"), the drive's current directory (from the root)
# and the tail's part after the directory; its issues are in the directory.
long_part() {  # first component, length; prints C:\FIRST\AAAAAAAA\...\ of that length
  local body=$1 rem n
  rem=$(($2 - 4 - ${#1}))
  while ((rem > 0)); do
    n=$((rem - 1 < 8 ? rem - 1 : 8))
    if ((rem - 1 - n == 1)); then n=$((n - 1)); fi
    body+="\\$(printf 'A%.0s' $(seq 1 "$n"))"
    rem=$((rem - n - 1))
  done
  printf 'C:\\%s\\' "$body"
}
long_cases=(
  "LONG60 60 \\ -"
  "LONG68 68 \\ -"
  "LONG69 69 \\ -"
  "LONG70 70 \\ -"
  "LONG71 71 \\ -"
  "LONG90 90 \\ -"
  "LONGSTAR 72 \\ *"
  "LONGREL 71 rel -"
  "LONGRELF 68 rel -"
)
long_dirs=()
for row in "${long_cases[@]}"; do
  read -r name length current rest <<<"$row"
  part=$(long_part "$name" "$length")
  image_dir=${part#C:}
  image_dir=${image_dir//\\//}
  image_dir=${image_dir%/}
  path=""
  IFS=/ read -ra components <<<"${image_dir#/}"
  for component in "${components[@]:0:${#components[@]}-1}"; do
    path+="/$component"
    mmd -i "$fat" "::$path"
  done
  make_files "${image_dir#/}" NODELIST.123='2026-05-01 12:00' NODELIST.130='2026-05-08 12:00'
  long_dirs+=("$name $image_dir")
  tail=" $part"
  [[ $rest == "*" ]] && tail+="*"
  cd_to='\'
  if [[ $current == rel ]]; then
    # From the directory's fourth component on, typed relative to the current directory.
    IFS='\\' read -ra typed <<<"${part#C:\\}"
    cd_to="\\${typed[0]}\\${typed[1]}\\${typed[2]}"
    tail=" "
    for component in "${typed[@]:3}"; do tail+="$component\\"; done
  fi
  add_case "$name" "$cd_to" "$tail"
done
batch+=$'cd \\\r\n'

# Critical errors, under DOS 5.0 and 2.10 (which has no "fail"): each case is a row of
# name, DOS version, base name (its letter picks the resident program) and the failure
# report's code and mark. Each directory holds two issues, and every case fails before
# the older one is deleted. Where "fail" is not allowed, or on DOS 2, the handler returns
# to the program: the request is not carried out, and DOS never ends the program. The
# interrupt-key checking is on before each run and must be on after it.
critical_cases=(
  "SEARCHCE 5 qlist 71 0"
  "DELETECE 5 rlist 70 1090"
  "SEARCHNF 5 klist 71 0"
  "NEXTNF 5 jlist 71 0"
  "DELETENF 5 wlist 70 1090"
  "DELETENA 5 vlist 70 1090"
  "FATERROR 5 glist 71 0"
  "CHARDEV 5 ylist 24 0"
  "SEARCH2 2 qlist 71 0"
  "NEXT2 2 jlist 71 0"
  "DELETE2 2 rlist 70 1090"
  "DELET2NF 2 wlist 70 1090"
)
for row in "${critical_cases[@]}"; do
  read -r name version base _ <<<"$row"
  make_files "$name" "${base^^}.123=2026-05-01 12:00" "${base^^}.130=2026-05-08 12:00"
  batch+=$'C:\\BRKFLAG.COM 1\r\n'
  if [[ $version == 2 ]]; then batch+=$'ver set 2 10\r\n'; fi
  add_case "$name" "\\$name" " $base"
  batch+=$'ver set 5 0\r\n'
  batch+="C:\\BRKFLAG.COM"$'\r\n'"call C:\\LEVEL.BAT C:\\OUT\\$name.BRK"$'\r\n'
done
# Double-byte code pages, from the lead-byte table that INT 21h 6300h gives: DOSBox's own
# is empty; LEADBYTE.COM answers with code page 932's (81h-9Fh, E0h-FCh), NODBCS.COM as a
# DOS without a table (carry, AL FFh), BADDBCS.COM with six ranges and no end, which is no
# table. Each answers in place of those installed before it, so these cases come last.
# Each directory holds ポ.100 and ソ.200 (83 7C and 83 5C) as raw entries: in 932 the "|"
# and the "\" are second bytes and the names are valid, so the search takes them and the
# run dates them from its find records; DOSBox, which takes no path with a byte from 80h
# up, then finds the older one by its name no more, so its deletion stops with 53 and both
# stay. Read byte by byte they are no names: "** No Files **".
nasm -f bin -i tests/dos/ -DTABLE="0x81,0x9F,0xE0,0xFC,0,0" -o "$scratch/LEADBYTE.COM" \
  tests/dos/lead_byte_table.asm
nasm -f bin -i tests/dos/ -o "$scratch/NODBCS.COM" tests/dos/lead_byte_table.asm
nasm -f bin -i tests/dos/ -DTABLE="0x81,0x9F,0xE0,0xFC,0x81,0x9F,0xE0,0xFC,0x81,0x9F,0xE0,0xFC" \
  -o "$scratch/BADDBCS.COM" tests/dos/lead_byte_table.asm
mcopy -i "$fat" "$scratch"/{LEADBYTE,NODBCS,BADDBCS}.COM ::/
dbcs_case() {  # name[, program answering 6300h, installed first]
  make_files "$1" DBCSPO.100='2026-05-01 12:00' DBCSSO.200='2026-05-08 12:00'
  dos_patch_entry_name "$image" 'DBCSPO  100' '\x83|      100'
  dos_patch_entry_name "$image" 'DBCSSO  200' '\x83\\      200'
  if [[ -n ${2:-} ]]; then batch+="C:\\$2.COM"$'\r\n'; fi
  add_case "$1" "\\$1" ' *'
}
dbcs_case DBCSOWN
dbcs_case DBCS LEADBYTE
dbcs_case DBCSNONE NODBCS
dbcs_case DBCSBAD BADDBCS
batch+=$'cd \\\r\n'

dos_run_batch "$scratch" "$fat" "$batch" 60 10 || exit 1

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
  actual_files=$(LC_ALL=C mdir -a -b -i "$fat" "::/$name" 2>/dev/null | sed 's|.*/||' | tr -d '\r' |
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

check_level() {  # result file of BRKFLAG.COM's exit code, expected setting
  local actual
  actual=$(tr -d ' \r\n' <"$scratch/results/$1")
  if [[ $actual != "$2" ]]; then
    echo "${1%.*}: interrupt-key checking $actual after the run, expected $2"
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
# The line after a failure report (without its line end) that says what failed and why, for a deletion refused
# by the read-only rule, for a file gone or replaced since it was dated, and for the
# critical errors of the INT 24h cases (the search's or the deletion's).
explained_read_only() { printf '%s' "$1 was not deleted: it is read-only, or no ordinary file; nothing after it was handled."; }
explained_future() { printf '%s' "$1 is dated $2, after today: the clock is wrong or the file's date is false; nothing was deleted."; }
explained_gone() { printf '%s' "$1 was not deleted: it is gone or is no longer the file that was dated; nothing after it was handled."; }
explained_critical() {  # base name, mark, code
  if [[ $2 == 0 && $3 == 24 ]]; then
    printf '%s' "The search for $1.* failed: the device did not answer in time (drive not ready); nothing was deleted."
  elif [[ $2 == 0 ]]; then
    printf '%s' "The search for $1.* failed: the disk is not ready (drive not ready); nothing was deleted."
  else
    printf '%s' "$1.123 was not deleted: it is locked or in use, or the disk is write-protected (disk write-protected); nothing after it was handled."
  fi
}
check EMPTY "$banner$no_files" 0 ""
check TWO "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check READONLY "$banner$read_only$(explained_read_only NODELIST.123)$crlf" 1 "NODELIST.123 NODELIST.130 "
check ELSEWHER "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check NUMBERS "${banner}NODELIST.12A saved.$crlf" 0 "NODELIST.000 NODELIST.12A NODELIST.ZIP "
check OVERFLOW "$banner$crlf               Unexpected Error  6  at  0 $crlf${crlf}\
The suffix of NODELIST.1E9 could not be read: it is a number too large; nothing was deleted.$crlf" 1 \
  "NODELIST.123 NODELIST.1E9 "
check HIDDEN "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.123 NODELIST.130 NODELIST.131 "
check DRIVE "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check SCREEN - 0 "NODELIST.130 "
check_screen SCREEN 80 "$banner_line||NODELIST.130 saved.|"
check SCREEN40 - 1 "NODELIST.123 NODELIST.130 "
screen40_line=$(explained_read_only NODELIST.123)
screen40_line=${screen40_line%"$crlf"}
check_screen SCREEN40 40 "${banner_line:0:40}|${banner_line:40}|||               Unexpected Error  75  at| 1090||\
${screen40_line:0:40}|${screen40_line:40:40}|${screen40_line:80}"
check HELPSCR - 0 "NODELIST.123 NODELIST.130 "
check_screen HELPSCR 80 "$banner_line||\
Usage: tidewell [OPTION]... [DIRECTORY\\][BASENAME]||\
Keeps the issues BASENAME.nnn written on the newest day and deletes the others.|\
BASENAME is NODELIST when none is given; the wildcards ? and * widen it.|\
In a path the last part is the base name, the rest is the directory: both|\
  tidewell C:\\NODES\\NODELIST|\
  tidewell C:\\NODES\\|\
prune the NODELIST series in C:\\NODES. A directory needs its closing \\; a|\
drive alone (tidewell A:) means that drive's current directory.||\
  --dry-run, -n, /N   report each issue it would delete, and delete nothing|\
  --verbose, -v, /V   report each issue it deletes|\
  --help, -h, -?, /?  this text|\
  --version           the banner alone||\
Options come first, in any case. Any other word that starts with - or with /|\
and holds no further / or \\ is refused: write a base name such as -X as .\\-X|\
and a directory such as \\NODES as \\NODES\\.||\
The manual: tidewell.txt in the release's zip archive (MS-DOS: DOC\\TIDEWELL\\)|"
root_issues=$(mdir -a -b -i "$fat" ::/ | sed 's|.*/||' | tr -d '\r' | grep -E '^[ABX]\.00[123]$' |
  sort | tr '\n' ' ' || true)
if [[ $root_issues != "A.001 B.002 X.003 " ]]; then
  echo "HELPSCR: the root's one-letter issues left: '$root_issues', expected all three"
  failures=$((failures + 1))
fi
check DOS2 "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check CHANGED "$banner$crlf               Unexpected Error  53  at  1090 $crlf$crlf$(explained_gone SLIST.123)$crlf" 1 \
  "SLIST.123 SLIST.130 "
check LATERO "$banner$read_only$(explained_read_only OLIST.123)$crlf" 1 "OLIST.123 OLIST.130 "
# mtools lists the "?" of a name as "_".
check BADNAMES "${banner}NODELIST.130 saved.$crlf" 0 \
  "NODELIST.1*2 NODELIST.1+2 NODELIST.130 NODELIST.1_2 "
check ONLYBAD "$banner$no_files" 0 "NODELIST.1+3 "
check REPLACED "${banner}ULIST.200 saved.$crlf$not_found$(explained_gone ULIST.200)$crlf" 1 \
  "FILLER.TXT ULIST.200 "
check TWINS "${banner}NODELIST.130 saved.${crlf}NODELIST.130 saved.$crlf$not_found$(explained_gone NODELIST.100)$crlf" 1 \
  "NODELIST.100 NODELIST.130 NODELIST.130 "
check NO387 "Tidewell needs an 80386 or later with a math coprocessor.$crlf" 1 \
  "NODELIST.123 NODELIST.130 "
check_level NO387.BRK 1
for row in "${critical_cases[@]}"; do
  read -r name _ base code mark <<<"$row"
  check "$name" "$banner$crlf               Unexpected Error  $code  at  $mark $crlf$crlf$(explained_critical "${base^^}" "$mark" "$code")$crlf" 1 \
    "${base^^}.123 ${base^^}.130 "
  check_level "$name.BRK" 1
done
future="$crlf               Unexpected Error  30  at  1090 $crlf$crlf"
check FUTURE "$banner$future$(explained_future NODELIST.999 2107-12-31)$crlf" 1 "NODELIST.123 NODELIST.130 NODELIST.999 "
both="NODELIST.123 NODELIST.130 "
check PROBERUN "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
check PROBEDRY "${banner}NODELIST.123 would be deleted.${crlf}NODELIST.130 saved.$crlf" 0 "$both"
check PROBENOF "$banner$no_files" 0 "$both"
check PROBEHLP - 0 "$both"
check PROBEVER "$banner" 0 "$both"
check PROBEFAI "$banner$read_only$(explained_read_only NODELIST.123)$crlf" 1 "$both"
check PROBEFUT "$banner$future$(explained_future NODELIST.999 2107-12-31)$crlf" 1 "NODELIST.123 NODELIST.999 "
check PROBE14 "$banner${crlf}Out of string space in line 0 of module TIDEWELL at address 1C5A:0000$crlf" 1 \
  "$both"
check PROBECPU "Tidewell needs an 80386 or later with a math coprocessor.$crlf" 1 "$both"
check PROBEDOS "${banner}NODELIST.130 saved.$crlf" 0 "NODELIST.130 "
old_dos="Tidewell needs DOS 2.10 or later.$crlf"
check PROBEV20 "$old_dos" 1 "$both"
check PROBEV10 "$old_dos" 0 "$both"
for row in "${long_dirs[@]}"; do
  read -r name image_dir <<<"$row"
  left=$(LC_ALL=C mdir -a -b -i "$fat" "::$image_dir" 2>/dev/null | sed 's|.*/||' | tr -d '\r' |
    grep -v '^\.*$' | sort | tr '\n' ' ' || true)
  case $name in
    LONG60 | LONG68 | LONGRELF) expected_output="${banner}NODELIST.130 saved.$crlf" expected_left="NODELIST.130 " ;;
    *) expected_output="$banner$no_files" expected_left="$both" ;;
  esac
  check "$name" "$expected_output" 0 -
  if [[ $left != "$expected_left" ]]; then
    echo "$name: files left: '$left', expected '$expected_left'"
    failures=$((failures + 1))
  fi
done
# In the C locale mtools lists the byte 83h as "_" too.
dbcs_left='_\.200 _|.100 '
check DBCSOWN "$banner$no_files" 0 "$dbcs_left"
check DBCS "$banner$not_found$(explained_gone $'\x83|.100')$crlf" 1 "$dbcs_left"
check DBCSNONE "$banner$no_files" 0 "$dbcs_left"
check DBCSBAD "$banner$no_files" 0 "$dbcs_left"

if ((failures > 0)); then
  echo "check-dos: $failures failure(s) in ${#cases[@]} cases"
  exit 1
fi
echo "check-dos: all ${#cases[@]} cases pass in DOSBox (${SECONDS} s in all)"
