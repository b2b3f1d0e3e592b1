#!/usr/bin/env bash
# Times TIDEWELL.EXE in DOSBox against a batch file with one DEL per older file and
# against the floor (bench/dos/floor.asm: one find-first/find-next pass, then one 41h per
# older file), at 100, 300 and 999 issues of which all but the newest are deleted. All
# runs happen side by side in one DOSBox run with fixed cycles, on one FAT16 image: each
# run has a directory of its own holding the same files in the same directory order, and
# the methods take turns in an order that rotates from round to round. Emulated time
# hardly moves for DOS calls, which DOSBox carries out natively, so each run is timed in
# host wall time: the batch writes a mark file on a mounted host folder just before and
# just after it, and the marks' modification times give the run's length. Prints the
# medians and their ratios, after checking that every run left exactly the newest issue.
#
# Usage: bench/dos_prune.sh [ROUNDS]   (5 by default; about 20 s a round)
#
# With TIDEWELL_BASELINE=OTHER.EXE, another build of the program (an earlier commit's
# build/dos/TIDEWELL.EXE) runs as a fourth method, named BASE.EXE on the image.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/dos-lib.sh
source scripts/dos-lib.sh

rounds=${1:-5}
sizes=(100 300 999)
methods=(T D F)  # TIDEWELL.EXE, the DEL batch, the floor
declare -A method_name=([T]="TIDEWELL.EXE" [D]="one DEL per file" [F]="floor" [B]="baseline")
baseline=${TIDEWELL_BASELINE:-}
if [[ -n $baseline ]]; then
  baseline=$(realpath "$baseline")
  methods+=(B)
fi

bash scripts/install-deps.sh clang lld dosbox mtools nasm libfast-float-dev lib32stdc++-12-dev libc6-dev-i386
cmake --preset dos >/dev/null
cmake --build --preset dos >/dev/null

scratch=$(mktemp -d)
trap '[[ -n ${KEEP_SCRATCH:-} ]] && echo "scratch kept in $scratch" || rm -rf "$scratch"' EXIT
export TZ=UTC
image=$scratch/disk.img
fat=$(dos_fat "$image")
dos_make_image "$image"
nasm -f bin -o "$scratch/FLOOR.COM" bench/dos/floor.asm
mcopy -i "$fat" build/dos/TIDEWELL.EXE "$scratch/FLOOR.COM" ::/
if [[ -n $baseline ]]; then mcopy -i "$fat" "$baseline" ::/BASE.EXE; fi
mkdir -p "$scratch/marks"

# The files of each size, made once on the host: NODELIST.001 up, last written at noon on
# as many days in shuffled order; the newest issue's name goes to <size>.keep and a batch
# file with one DEL per other issue to DEL<size>.BAT.
for size in "${sizes[@]}"; do
  python3 - "$scratch" "$size" <<'PY'
import calendar, os, random, sys
root, size = sys.argv[1], int(sys.argv[2])
folder = os.path.join(root, "files", str(size))
os.makedirs(folder)
days = list(range(size))
random.Random(size).shuffle(days)
first = calendar.timegm((2020, 1, 1, 12, 0, 0))
names = [f"NODELIST.{i:03d}" for i in range(1, size + 1)]
for name, day in zip(names, days):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f"issue {name}\r\n")
    os.utime(path, (first + day * 86400,) * 2)
newest = names[days.index(size - 1)]
with open(os.path.join(root, f"{size}.keep"), "w") as f:
    f.write(newest)
with open(os.path.join(root, f"DEL{size}.BAT"), "w", newline="") as f:
    f.write("".join(f"del {name}\r\n" for name in names if name != newest))
PY
  mcopy -i "$fat" "$scratch/DEL$size.BAT" ::/
done

# A directory per size, method and round, filled in the same order; then the batch.
batch=$'@echo off\r\n'
for ((round = 1; round <= rounds; round++)); do
  for size in "${sizes[@]}"; do
    for method in "${methods[@]}"; do
      directory=B$size$method$round
      mmd -i "$fat" "::/$directory"
      (cd "$scratch/files/$size" && ls | xargs sh -c 'mcopy -m -i "$0" "$@" "::/'"$directory"'/"' "$fat")
    done
  done
done
for ((round = 1; round <= rounds; round++)); do
  for size in "${sizes[@]}"; do
    for ((turn = 0; turn < ${#methods[@]}; turn++)); do
      method=${methods[$(((turn + round) % ${#methods[@]}))]}
      directory=B$size$method$round
      batch+="cd \\$directory"$'\r\n'"echo x> D:\\$directory.A"$'\r\n'
      case $method in
        T) batch+=$'C:\\TIDEWELL.EXE > NUL\r\n' ;;
        D) batch+="call C:\\DEL$size.BAT"$'\r\n' ;;
        F) batch+=$'C:\\FLOOR.COM\r\n' ;;
        B) batch+=$'C:\\BASE.EXE > NUL\r\n' ;;
      esac
      batch+="echo x> D:\\$directory.B"$'\r\n'
    done
  done
done
batch+=$'cd \\\r\n'
printf '%s' "$batch" >"$scratch/B.BAT"
mcopy -i "$fat" "$scratch/B.BAT" ::/

mkdir -p "$scratch/home"
printf '[cpu]\ncycles=fixed 20000\n' >"$scratch/dosbox.conf"
started=$SECONDS
(cd "$scratch" && HOME=$scratch/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 3000 dosbox -conf dosbox.conf -c "imgmount c disk.img -size 512,63,16,64 -t hdd" \
  -c "mount d marks" -c "c:" -c "call B.BAT" -c "exit" >"$scratch/dosbox.log" 2>&1) || {
  echo "DOSBox did not finish:"
  cat "$scratch/dosbox.log"
  exit 1
}
echo "DOSBox ran for $((SECONDS - started)) s ($rounds rounds)"

# Every run left exactly the newest issue.
for ((round = 1; round <= rounds; round++)); do
  for size in "${sizes[@]}"; do
    for method in "${methods[@]}"; do
      directory=B$size$method$round
      left=$(mdir -b -i "$fat" "::/$directory" | sed 's|.*/||' | tr -d '\r' | grep -v '^\.*$' |
        tr '\n' ' ')
      if [[ $left != "$(cat "$scratch/$size.keep") " ]]; then
        echo "$directory: left '$left', not just $(cat "$scratch/$size.keep")" >&2
        exit 1
      fi
    done
  done
done

# Seconds between a run's two marks.
seconds() {  # directory
  local a b
  a=$(stat -c %.9Y "$scratch/marks/$1.A")
  b=$(stat -c %.9Y "$scratch/marks/$1.B")
  echo "$b - $a" | bc
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

printf '\n| Issues (deleted) | %s | %s | %s | ×DEL | ×floor |%s\n|---|---:|---:|---:|---:|---:|%s\n' \
  "${method_name[T]}" "${method_name[D]}" "${method_name[F]}" \
  "${baseline:+ baseline | baseline ×DEL |}" "${baseline:+---:|---:|}"
for size in "${sizes[@]}"; do
  declare -A med=()
  for method in "${methods[@]}"; do
    times=()
    for ((round = 1; round <= rounds; round++)); do times+=("$(seconds "B$size$method$round")"); done
    med[$method]=$(median "${times[@]}")
    echo "  $size ${method_name[$method]}: ${times[*]}" >&2
  done
  printf '| %d (%d) | %.2f s | %.2f s | %.2f s | %.2f | %.2f |' "$size" $((size - 1)) \
    "${med[T]}" "${med[D]}" "${med[F]}" "$(echo "${med[T]} / ${med[D]}" | bc -l)" \
    "$(echo "${med[T]} / ${med[F]}" | bc -l)"
  if [[ -n $baseline ]]; then
    printf ' %.2f s | %.2f |' "${med[B]}" "$(echo "${med[B]} / ${med[D]}" | bc -l)"
  fi
  echo
done
