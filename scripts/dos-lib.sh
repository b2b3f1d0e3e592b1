# shellcheck shell=bash
# Shell functions shared by the DOSBox checks, sourced by them: a FAT16 disk image made
# with mtools, the batch file that writes ERRORLEVEL to a file, and a headless DOSBox run.

# mtools keeps to 8.3 names (no long-name entries) and takes images it did not make.
export MTOOLS_NO_VFAT=1 MTOOLS_SKIP_CHECK=1

# Configures and makes the MS-DOS build, one script at a time: CI runs some of the checks
# side by side, and two configures of one build directory at once could spoil it.
dos_build() {
  mkdir -p build
  flock build/.dos-build.lock bash -c 'cmake --preset dos >/dev/null && cmake --build --preset dos'
}

# The mtools name of the FAT16 file system on the disk image: it starts after 63 sectors,
# as on a disk with one partition; DOSBox mounts it with the geometry given to imgmount.
dos_fat() {  # image
  printf '%s@@32256' "$1"
}

# Makes an empty formatted disk image of about 32 MB.
dos_make_image() {  # image
  rm -f "$1"
  truncate -s 33030144 "$1"
  mformat -i "$(dos_fat "$1")" -t 64 -h 16 -s 63 -H 63 ::
}

# Writes the batch file that saves ERRORLEVEL to the file its argument names. The exit
# status does not reach the host, so it is found by a ladder from 255 down (a redirection
# is made even when its IF fails, so each value has its own label).
dos_write_level_bat() {  # host file
  local level=$'@echo off\r\n' n
  for ((n = 255; n >= 0; n--)); do level+="if errorlevel $n goto l$n"$'\r\n'; done
  for ((n = 255; n >= 0; n--)); do level+=":l$n"$'\r\n'"echo $n>%1"$'\r\n'"goto end"$'\r\n'; done
  level+=$':end\r\n'
  printf '%s' "$level" >"$1"
}

# Runs DOSBox headless in the scratch directory, which holds disk.img, until the batch
# file named (on the image's root) has run; its console output goes to dosbox.log there.
# With fixed cycles DOSBox spends no time ramping up its speed.
dos_run_dosbox() {  # scratch directory, batch file name, timeout in seconds
  mkdir -p "$1/home"
  printf '[cpu]\ncycles=fixed 100000\n' >"$1/dosbox.conf"
  (cd "$1" && HOME=$1/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout "$3" dosbox -conf dosbox.conf -c "imgmount c disk.img -size 512,63,16,64 -t hdd" \
    -c "c:" -c "call $2" -c "exit" >"$1/dosbox.log" 2>&1)
}

# Overwrites the name field (11 bytes, the name part and the extension each blank padded,
# as FAT stores them) of the one directory entry on the image that holds `old`, with
# `new`, which may hold escapes such as \x05: for names that DOS itself never writes, as
# a damaged entry holds them. Nothing else of the entry changes.
dos_patch_entry_name() {  # image, old name field, new name field
  local offsets new_bytes
  offsets=$(grep -obUaF -- "$2" "$1" | cut -d: -f1 | tr '\n' ' ')
  new_bytes=$(mktemp)
  printf '%b' "$3" >"$new_bytes"
  if [[ $(wc -w <<<"$offsets") != 1 || $(($(tr -d ' ' <<<"$offsets") % 32)) != 0 ||
    $(stat -c %s "$new_bytes") != 11 || ${#2} != 11 ]]; then
    echo "dos_patch_entry_name: no single entry '$2' to make '$3' (at: $offsets)" >&2
    rm -f "$new_bytes"
    return 1
  fi
  dd if="$new_bytes" of="$1" bs=1 seek="${offsets// /}" conv=notrunc status=none
  rm -f "$new_bytes"
}

# The exit codes with which WATCHDOG.COM ends a program that hangs, and every program
# after it.
dos_hung_status=254
dos_after_hung_status=253

# Assembles WATCHDOG.COM into the scratch directory and copies it onto the image: run first
# in a batch, it ends any program that runs longer than the limit with exit code
# $dos_hung_status, so that a program that hangs fails its case within the limit and the
# batch goes on.
dos_add_watchdog() {  # scratch directory, FAT image path for mtools, limit in seconds
  nasm -f bin -DLIMIT="$3" -o "$1/WATCHDOG.COM" "$(dirname "${BASH_SOURCE[0]}")/../tests/dos/watchdog.asm"
  mcopy -o -i "$2" "$1/WATCHDOG.COM" ::/
}

# Writes the batch text as T.BAT (with LEVEL.BAT) onto the image, runs it in DOSBox within
# the timeout, and copies what the batch left in C:\OUT into SCRATCH/results. The batch
# starts with WATCHDOG.COM, which ends each program of the batch after the limit (30 s
# unless given); a case whose exit status (the .LVL file) says so fails the whole run,
# named, as soon as DOSBox is done.
dos_run_batch() {  # scratch directory, FAT image path, batch text, timeout in s[, limit in s]
  local scratch=$1 fat=$2 batch=$3 timeout=$4 limit=${5:-30} started=$SECONDS
  dos_add_watchdog "$scratch" "$fat" "$limit"
  batch=$'@echo off\r\nC:\\WATCHDOG.COM\r\n'${batch#$'@echo off\r\n'}
  printf '%s' "$batch" >"$scratch/T.BAT"
  dos_write_level_bat "$scratch/LEVEL.BAT"
  mcopy -o -i "$fat" "$scratch/T.BAT" "$scratch/LEVEL.BAT" ::/
  if ! dos_run_dosbox "$scratch" T.BAT "$timeout"; then
    echo "DOSBox did not finish:"
    cat "$scratch/dosbox.log"
    return 1
  fi
  echo "DOSBox ran for $((SECONDS - started)) s"
  mkdir -p "$scratch/results"
  mcopy -n -i "$fat" '::/OUT/*' "$scratch/results/"
  local level status hung=() after=()
  for level in "$scratch"/results/*.LVL; do
    [[ -e $level ]] || continue
    status=$(tr -d ' \r\n' <"$level")
    if [[ $status == "$dos_hung_status" ]]; then hung+=("$(basename "$level" .LVL)"); fi
    if [[ $status == "$dos_after_hung_status" ]]; then after+=("$(basename "$level" .LVL)"); fi
  done
  if ((${#hung[@]} > 0)); then
    echo "the program hangs: ended after $limit s in DOSBox in ${hung[*]}"
    if ((${#after[@]} > 0)); then echo "  and so not run: ${after[*]}"; fi
    return 1
  fi
}
