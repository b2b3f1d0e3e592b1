#!/usr/bin/env bash
# Tries README's DOSBox recipe as it is written there: the shell lines that make the FAT
# disk image and copy the program and two issues onto it, then the DOSBox lines that
# mount it and make a dry run in it (its output redirected to a file on the image, the
# one change, so that it can be read here).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh clang lld dosbox mtools libfast-float-dev lib32stdc++-12-dev libc6-dev-i386
# One script at a time, as dos_build in scripts/dos-lib.sh (not sourced here: its mtools
# settings would change what README's lines do).
mkdir -p build
flock build/.dos-build.lock bash -c 'cmake --preset dos >/dev/null && cmake --build --preset dos'

scratch=$(mktemp -d)
trap '[[ -n ${KEEP_SCRATCH:-} ]] && echo "scratch kept in $scratch" || rm -rf "$scratch"' EXIT

# The two code blocks after README's sentence on a FAT disk image, each as its lines.
blocks=$(awk '
  /For DOS.s own behaviour use a FAT disk image/ { found = 1 }
  found && /^ *```/ { inside = !inside; if (!inside) { block++; print "--" } ; next }
  found && inside { sub(/^ +/, ""); print }
  block == 2 { exit }' README.md)
shell_lines=$(sed -n '1,/^--$/p' <<<"$blocks" | sed '$d')
dos_lines=$(sed -n '/^--$/,$p' <<<"$blocks" | sed '1d;/^--$/d')
if [[ -z $shell_lines || -z $dos_lines ]]; then
  echo "check-readme-dosbox: README.md has no DOSBox recipe after its FAT image sentence"
  exit 1
fi
echo "shell lines:"; sed 's/^/  /' <<<"$shell_lines"
echo "DOSBox lines:"; sed 's/^/  /' <<<"$dos_lines"

# What the release archive holds, and two issues of different days.
mkdir -p "$scratch/BIN" "$scratch/home"
cp build/dos/TIDEWELL.EXE "$scratch/BIN/"
printf 'older\r\n' >"$scratch/NODELIST.100"
printf 'newer\r\n' >"$scratch/NODELIST.200"
touch -d '2026-05-01 12:00' "$scratch/NODELIST.100"
touch -d '2026-05-08 12:00' "$scratch/NODELIST.200"
(cd "$scratch" && bash -euo pipefail -c "$shell_lines")

args=()
while IFS= read -r line; do
  # The run's own line writes into a file, so that its output can be compared.
  [[ $line == *TIDEWELL* ]] && line+=' > C:\OUT.TXT'
  args+=(-c "$line")
done <<<"$dos_lines"
printf '[cpu]\ncycles=fixed 100000\n' >"$scratch/dosbox.conf"
(cd "$scratch" && HOME=$scratch/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 120 dosbox -conf dosbox.conf "${args[@]}" -c exit >"$scratch/dosbox.log" 2>&1) || {
  echo "check-readme-dosbox: DOSBox did not finish the recipe:"
  cat "$scratch/dosbox.log"
  exit 1
}

fat=$scratch/nodes.img@@32256
out=$(MTOOLS_NO_VFAT=1 mtype -i "$fat" ::/OUT.TXT 2>/dev/null | tr -d '\r' || true)
left=$(MTOOLS_NO_VFAT=1 mdir -b -i "$fat" ::/NODES 2>/dev/null | sed 's|.*/||' | tr -d '\r' | sort |
  tr '\n' ' ' || true)
version=$(sed -nE 's/^project\(tidewell VERSION ([0-9]+)\.([0-9]+).*/\1.\2/p' "$root/CMakeLists.txt")
expected="Tidewell $version  Copyright (c) 2026 the Tidewell developers

NODELIST.100 would be deleted.
NODELIST.200 saved."
failures=0
if [[ $out != "$expected" ]]; then
  echo "check-readme-dosbox: the dry run wrote:"; sed 's/^/  /' <<<"$out"
  echo "  expected:"; sed 's/^/  /' <<<"$expected"
  failures=1
fi
if [[ $left != "NODELIST.100 NODELIST.200 " ]]; then
  echo "check-readme-dosbox: files left in \\NODES: '$left'"
  failures=1
fi
((failures == 0)) || exit 1
echo "check-readme-dosbox: README's DOSBox recipe works as written"
