#!/usr/bin/env bash
# Runs an MS-DOS program in DOSBox as if it ran in the current directory, for the
# end-to-end suite's TIDEWELL_RUNNER: `dosbox-runner.sh PROGRAM.EXE ARG...`.
#
# The current directory's files and subdirectories are copied, in the order of their
# names, onto a FAT16 image (so the FAT directory's order is the order of the names),
# each file with its last-write time (read in TZ, as mtools does) and read-only when its
# owner may not write it. DOSBox runs the program once in C:\RUN with the arguments joined
# by blanks as its command tail and its standard output redirected to a file on the
# image. That file is copied to standard output byte for byte, every file the program
# deleted on the image is deleted here too, and the program's exit status is this
# script's. A directory the image cannot hold unchanged (a name that is not upper-case
# 8.3, a link, a FIFO) or a tail DOS cannot be given is refused with status 125 and a
# message on standard error: nothing is renamed or left out silently. A program that runs
# for longer than TIDEWELL_RUNNER_HANG_LIMIT seconds in DOSBox (default 20) hangs: it is
# ended there, and the runner says so on standard error and exits with status 124.
#
# With TIDEWELL_RUNNER_DRIVE_ROOT naming a directory that holds the current one, that
# directory is copied instead, as the image's root, and the program runs in the current
# directory's place under it. The runner's own files (PROGRAM.EXE, T.BAT, LEVEL.BAT,
# OUT.TXT, LEVEL.TXT, WATCHDOG.COM) then share the root, so a file of those names there is
# refused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/dos-lib.sh
source "$here/dos-lib.sh"

refuse() {
  echo "dosbox-runner: $*" >&2
  exit 125
}

(($# >= 1)) || refuse "usage: dosbox-runner.sh PROGRAM.EXE [ARG...]"
program=$1
shift
[[ -f $program ]] || refuse "no program $program"

# The command tail as DOS gives it: a blank, then the arguments joined by blanks. The
# redirection and pipe characters would be taken by the shell, and DOS holds at most 126
# characters of a tail.
tail=""
if (($# > 0)); then
  tail=" $*"
fi
# TIDEWELL_RUNNER_TAIL, when set, is written straight after the program's name instead, as
# typed: a switch with no blank before it (PROGRAM/N), a tab, blanks at the line's end.
if [[ -n ${TIDEWELL_RUNNER_TAIL+set} ]]; then tail=$TIDEWELL_RUNNER_TAIL; fi
if [[ $tail == *[\<\>\|]* ]]; then refuse "a command tail with <, > or | cannot be given to DOS"; fi
if ((${#tail} > 126)); then refuse "a command tail of ${#tail} characters is longer than DOS takes (126)"; fi
if [[ $tail == *[$'\r\n']* ]]; then refuse "a command tail cannot hold a line end"; fi

# Where the copied directory goes on the image, and the DOS path the program runs in.
image_dir=::/RUN
run_dir='\RUN'
if [[ -n ${TIDEWELL_RUNNER_DRIVE_ROOT:-} ]]; then
  here_dir=$(pwd -P)
  root_dir=$(cd "$TIDEWELL_RUNNER_DRIVE_ROOT" && pwd -P) || refuse "no directory $TIDEWELL_RUNNER_DRIVE_ROOT"
  [[ $here_dir == "$root_dir" || $here_dir == "$root_dir"/* ]] ||
    refuse "the current directory $here_dir is not under the drive root $root_dir"
  relative=${here_dir#"$root_dir"}
  for own in PROGRAM.EXE T.BAT LEVEL.BAT OUT.TXT LEVEL.TXT WATCHDOG.COM; do
    [[ ! -e $root_dir/$own ]] || refuse "the drive root holds $own, a name the runner needs"
  done
  cd "$root_dir"
  image_dir=::
  run_dir=${relative//\//\\}
  run_dir=${run_dir:-\\}
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
image=$scratch/disk.img
fat=$(dos_fat "$image")
dos_make_image "$image"

# A name FAT holds as written: one to eight characters, optionally a dot and one to
# three more, each one of the characters listed in fat-name-characters (no lower-case
# letter, none that DOS does not allow in names); the e2e suite reads the same list.
name_chars=$(<"$here/fat-name-characters")
short_name="^[$name_chars]{1,8}(\\.[$name_chars]{1,3})?\$"
files=()  # every file copied, relative to the current directory
# FAT holds local dates from 1980-01-01 to 2107-12-31 only, and mtools wraps the year of
# one outside them round; a file dated outside is copied with the nearest date FAT holds,
# as a FAT file system driver stores it, from a copy of its own here.
earliest=$(date -d '1980-01-01 00:00:00' +%s)
latest=$(date -d '2107-12-31 23:59:58' +%s)
mkdir "$scratch/dated"
fat_dated() {  # host file; prints the file to copy onto the image
  local mtime copy
  mtime=$(stat -c %Y "$1")
  if ((mtime >= earliest && mtime <= latest)); then
    printf '%s\n' "$1"
    return
  fi
  copy=$(mktemp -d "$scratch/dated/XXXXXX")/${1##*/}
  cp -- "$1" "$copy"
  if ((mtime < earliest)); then touch -d @"$earliest" "$copy"; else touch -d @"$latest" "$copy"; fi
  printf '%s\n' "$copy"
}
copy_tree() {  # host directory relative to the current one ("." for it), image directory
  local host=$1 target=$2 name path
  local -a names batch=()
  mapfile -t names < <(find "$host" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
  for name in "${names[@]}"; do
    path=$host/$name
    [[ $host == . ]] && path=$name
    [[ $name =~ $short_name ]] || refuse "'$path' cannot be on a FAT image under that name"
    if [[ -L $path ]]; then refuse "'$path' is a symbolic link, which FAT cannot hold"; fi
    if [[ -d $path ]]; then
      # Files already named go first, so that the directory's entries keep the names' order.
      if ((${#batch[@]} > 0)); then mcopy -m -i "$fat" "${batch[@]}" "$target/"; fi
      batch=()
      mmd -i "$fat" "$target/$name"
      copy_tree "$path" "$target/$name"
    elif [[ -f $path ]]; then
      # "./" keeps a name that starts with "-" from reading as an option of mcopy.
      batch+=("$(fat_dated "./$path")")
      files+=("$path")
    else
      refuse "'$path' is neither a file nor a directory, which FAT cannot hold"
    fi
  done
  if ((${#batch[@]} > 0)); then mcopy -m -i "$fat" "${batch[@]}" "$target/"; fi
}
if [[ $image_dir != :: ]]; then mmd -i "$fat" "$image_dir"; fi
copy_tree . "$image_dir"
read_only=()
for path in "${files[@]}"; do
  if (($(stat -c '0%a' "$path") & 0200)); then continue; fi
  read_only+=("$image_dir/$path")
done
if ((${#read_only[@]} > 0)); then mattrib -i "$fat" +r "${read_only[@]}"; fi

mcopy -i "$fat" "$program" ::/PROGRAM.EXE
dos_write_level_bat "$scratch/LEVEL.BAT"
hang_limit=${TIDEWELL_RUNNER_HANG_LIMIT:-20}
dos_add_watchdog "$scratch" "$fat" "$hang_limit"
# In a batch file % starts a variable, so each one in the tail is doubled.
printf '@echo off\r\nC:\\WATCHDOG.COM\r\ncd %s\r\nC:\\PROGRAM.EXE%s > C:\\OUT.TXT\r\ncall C:\\LEVEL.BAT C:\\LEVEL.TXT\r\ncd \\\r\n' \
  "$run_dir" "${tail//%/%%}" >"$scratch/T.BAT"
mcopy -i "$fat" "$scratch/T.BAT" "$scratch/LEVEL.BAT" ::/

if ! dos_run_dosbox "$scratch" T.BAT 240; then
  cat "$scratch/dosbox.log" >&2
  refuse "DOSBox did not finish"
fi
mcopy -n -i "$fat" ::/OUT.TXT ::/LEVEL.TXT "$scratch/" 2>/dev/null ||
  refuse "the program's output or exit status is missing from the image"

# Output that cannot be written here takes nothing from the run: the program wrote it to
# a file, so its deletions are still made here and its status still returned.
cat "$scratch/OUT.TXT" 2>/dev/null || echo "dosbox-runner: the program's output could not be written" >&2
# The files left on the image, as paths relative to the copied directory; each copied file
# that is not among them was deleted by the program.
declare -A left=()
while IFS= read -r path; do
  path=${path%$'\r'}
  left[${path#"$image_dir"/}]=1
done < <(mdir -/ -a -b -i "$fat" "$image_dir/" 2>/dev/null || true)
for path in "${files[@]}"; do
  [[ -n ${left[$path]:-} ]] || rm -f -- "$path"
done
status=$(tr -d ' \r\n' <"$scratch/LEVEL.TXT")
if [[ $status == "$dos_hung_status" ]]; then
  echo "dosbox-runner: $program hangs: ended after $hang_limit s in DOSBox" >&2
  exit 124
fi
exit "$status"
