#!/usr/bin/env bash
# Checks Tidewell's systemd units where they were installed: systemd-analyze verify finds
# nothing to say about either, and the command line that systemd itself makes of
# tidewell@.service, for instances named with `systemd-escape --path`, prunes the directory
# the instance names and nothing else, with every system call of the run allowed by the
# unit's system call filter.
#
#   scripts/check-systemd-units.sh ROOT UNITDIR
#
# UNITDIR is the folder, inside ROOT, that holds tidewell@.service and tidewell@.timer, under
# a prefix (PREFIX/lib/systemd/system) whose share/man holds the manual page. ROOT is / for
# units installed with `cmake --install --prefix`, which name the prefix's binary, or an
# unpacked package, whose units name /usr/bin/tidewell: there the package's bin folder is
# laid over /usr/bin in a mount namespace of the check's own, as systemd-analyze verify wants
# the unit's program at its place. The fixtures are made under /srv/nodes/... in the same
# namespace, on a tmpfs laid over /srv, so the machine's own /srv is never touched.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/check-lib.sh"

(($# == 2)) || fail "usage: $0 ROOT UNITDIR"
tree=$(cd "$1" && pwd)
unit_dir=$2
[[ $unit_dir == /*/lib/systemd/system ]] || fail "UNITDIR $unit_dir is not PREFIX/lib/systemd/system"
prefix=${unit_dir%/lib/systemd/system}
# Paths inside the tree are BASE/PATH: base is empty when the tree is /.
base=$tree
[[ $tree != / ]] || base=
units=$base$unit_dir
service=$units/tidewell@.service
timer=$units/tidewell@.timer
for unit in "$service" "$timer"; do
  [[ -f $unit ]] || fail "no $unit"
done

bash "$root/scripts/install-deps.sh" systemd strace util-linux man-db
manager=$(command -v systemd || true)
[[ -n $manager ]] || manager=/lib/systemd/systemd
[[ -x $manager ]] || fail "no systemd program to expand the unit with"

# Each instance to try: the directory it names, and the instance as systemd-escape writes
# it. Blanks, dashes and shell quoting characters in the path must survive the escaping and
# systemd's own unescaping.
fixtures=("/srv/nodes/nodelist" "/srv/node lists/set-2 \$day's-3" "/srv/nodes/read-only")
instances=()
for fixture in "${fixtures[@]}"; do
  instances+=("$(systemd-escape --path -- "$fixture")")
done
[[ ${instances[0]} == srv-nodes-nodelist ]] \
  || fail "systemd-escape --path /srv/nodes/nodelist gives ${instances[0]}, not srv-nodes-nodelist"

# systemd's test mode loads a unit as the manager would and dumps it, with every specifier
# expanded; it will not run as root, so it runs as the user nobody, on a copy of the units
# that this user can read.
dump_dir=$scratch/dumps
unit_copy=$scratch/units
mkdir "$dump_dir" "$unit_copy"
cp "$service" "$timer" "$unit_copy/"
chmod 711 "$scratch"
chmod 755 "$unit_copy"
chmod 644 "$unit_copy"/*
as_manager=()
if [[ $(id -u) -eq 0 ]]; then as_manager=(runuser -u nobody --); fi
for instance in "${instances[@]}"; do
  "${as_manager[@]}" env SYSTEMD_LOG_TARGET=console SYSTEMD_UNIT_PATH="$unit_copy:" \
    "$manager" --test --system --no-pager --unit="tidewell@$instance.service" \
    >"$dump_dir/$instance" 2>&1 || { cat "$dump_dir/$instance" >&2; fail "systemd --test could not load tidewell@$instance.service"; }
done

# The value of FIELD in the dump of tidewell@INSTANCE.service.
unit_field() {  # instance field
  # Through the environment, as awk -v would read the backslashes of the name as escapes.
  unit="-> Unit tidewell@$1.service:" field="$2: " awk '
    BEGIN { unit = ENVIRON["unit"]; field = ENVIRON["field"] }
    index($0, unit) { inside = 1; next }
    inside && /^\t-> Unit / { exit }
    inside && index($0, field) { sub(/^[ \t]*/, ""); print substr($0, length(field) + 1); exit }
  ' "$dump_dir/$1"
}

# The words of the service's command line for INSTANCE, one a line, as systemd would pass
# them: its dump writes them in shell quoting.
command_words() {  # instance
  local line words
  line=$(unit_field "$1" "Command Line")
  [[ -n $line ]] || fail "the dump of tidewell@$1.service shows no command line"
  eval "words=($line)"
  printf '%s\n' "${words[@]}"
}

mapfile -t words < <(command_words "${instances[0]}")
binary=${words[0]}
[[ $binary == "$prefix/bin/tidewell" ]] || fail "the service runs $binary, not $prefix/bin/tidewell"
[[ -x $base$binary ]] || fail "the service's program $binary is not in $tree"
allowed=$(unit_field "${instances[0]}" SystemCallFilter)
[[ -n $allowed ]] || fail "the dump shows no system call filter"

for index in "${!fixtures[@]}"; do
  fixture=${fixtures[index]}
  instance=${instances[index]}
  unescaped=$(systemd-escape --unescape --path -- "$instance")
  [[ $unescaped == "$fixture" ]] || fail "systemd-escape --unescape --path $instance gives '$unescaped'"
  writable=$(unit_field "$instance" ReadWritePaths)
  [[ $writable == "$fixture" ]] \
    || fail "tidewell@$instance.service may write to '$writable', not to '$fixture' alone"
  mapfile -t words < <(command_words "$instance")
  [[ ${#words[@]} -ge 2 && ${words[0]} == "$binary" && ${words[-1]} == "$fixture/" ]] \
    || fail "tidewell@$instance.service runs: ${words[*]@Q}, not $binary ... '$fixture/'"
  printf '%s\n' "${words[@]}" >"$scratch/words-$index"
done
ok "systemd expands tidewell@INSTANCE.service to '$binary DIRECTORY/', writable DIRECTORY alone, for: ${instances[*]}"

# In a mount namespace of its own: the package's program at its place, a tmpfs over /srv,
# then systemd-analyze verify and the runs on the fixtures.
in_namespace() {
  set -euo pipefail
  fail() {
    echo "FAIL: $*" >&2
    exit 1
  }
  ok() { echo "ok: $*"; }
  local bin_dir=${binary%/*}
  if [[ -n $base ]]; then
    mount -t overlay overlay -o "lowerdir=$base$bin_dir:$bin_dir" "$bin_dir" \
      || fail "could not lay $base$bin_dir over $bin_dir"
  fi
  [[ -x $binary ]] || fail "no $binary"

  local output
  output=$(MANPATH=$base$prefix/share/man systemd-analyze verify "$service" "$timer" \
    "$units/tidewell@${instances[0]}.service" "$units/tidewell@${instances[0]}.timer" 2>&1) \
    || { printf '%s\n' "$output" >&2; fail "systemd-analyze verify failed"; }
  [[ -z $output ]] || { printf '%s\n' "$output" >&2; fail "systemd-analyze verify had something to say"; }
  ok "systemd-analyze verify: both units, as templates and as tidewell@${instances[0]}"

  mount -t tmpfs -o mode=755 tmpfs /srv || fail "could not mount a tmpfs over /srv"
  # The parent of the first directory holds a NODELIST series of its own: a command line
  # that named /srv/nodes/nodelist without its closing / would prune that one instead.
  mkdir -p "${fixtures[@]}"
  touch -d "2026-05-01 12:00" /srv/nodes/NODELIST.001
  touch -d "2026-05-02 12:00" /srv/nodes/NODELIST.002
  local dir=${fixtures[0]}
  touch -d "2026-05-01 12:00" "$dir/NODELIST.001" "$dir/NODEDIFF.001"
  touch -d "2026-05-08 12:00" "$dir/NODELIST.002"
  touch -d "2026-05-15 12:00" "$dir/NODELIST.003"
  dir=${fixtures[1]}
  touch -d "2026-05-08 12:00" "$dir/NODELIST.010"
  touch -d "2026-05-15 12:00" "$dir/NODELIST.011"
  dir=${fixtures[2]}
  touch -d "2026-05-08 12:00" "$dir/NODELIST.020"
  chmod a-w "$dir/NODELIST.020"
  touch -d "2026-05-15 12:00" "$dir/NODELIST.021"

  # Each case, for the fixture of the same place: the exit status, a line the output must
  # hold (an extended regular expression, blanks around the line aside), the files left.
  local cases=(
    "0|NODELIST\.003 saved\.|NODEDIFF.001 NODELIST.003"
    "0|NODELIST\.011 saved\.|NODELIST.011"
    "1|Unexpected Error  75  at  [0-9]+|NODELIST.020 NODELIST.021"
  )
  local index status expected_status expected_line expected_left left words traced=1
  if ! strace -qq -o /dev/null true 2>/dev/null; then
    traced=0
    echo "skip: strace cannot trace here, so the run's system calls are not checked against the filter"
  fi
  for index in "${!cases[@]}"; do
    IFS='|' read -r expected_status expected_line expected_left <<<"${cases[index]}"
    dir=${fixtures[index]}
    mapfile -t words <"$scratch/words-$index"
    status=0
    if ((index == 0 && traced)); then
      strace -f -qq -o "$scratch/calls" "${words[@]}" >"$scratch/out-$index" </dev/null || status=$?
    else
      "${words[@]}" >"$scratch/out-$index" </dev/null || status=$?
    fi
    cat "$scratch/out-$index"
    left=$(cd "$dir" && LC_ALL=C ls | tr '\n' ' ')
    [[ $status -eq $expected_status ]] || fail "tidewell@${instances[index]}: exit status $status, not $expected_status"
    sed 's/^ *//; s/ *\r$//' "$scratch/out-$index" | grep -qxE "$expected_line" \
      || fail "tidewell@${instances[index]}: no line '$expected_line' in the output"
    [[ ${left% } == "$expected_left" ]] \
      || fail "tidewell@${instances[index]}: $dir holds '${left% }', not '$expected_left'"
  done
  [[ $(cd /srv/nodes && LC_ALL=C ls -p | tr '\n' ' ') == "NODELIST.001 NODELIST.002 nodelist/ read-only/ " ]] \
    || fail "a run touched the NODELIST series in /srv/nodes"
  ok "the services prune ${fixtures[0]} and '${fixtures[1]}', and fail (exit status 1) at a read-only issue"

  ((traced)) || return 0
  local calls denied=()
  calls=$(awk '{ sub(/^[0-9]+ +/, ""); if (match($0, /^[a-z0-9_]+\(/)) print substr($0, 1, RLENGTH - 1) }' \
    "$scratch/calls" | LC_ALL=C sort -u)
  [[ -n $calls ]] || fail "strace recorded no system calls"
  for call in $calls; do
    [[ " $allowed " == *" $call "* ]] || denied+=("$call")
  done
  ((${#denied[@]} == 0)) || fail "the service's system call filter would stop the run at: ${denied[*]}"
  ok "every system call of the run is in the service's filter: ${calls//$'\n'/ }"
}

namespace=(unshare --mount --propagation private)
if [[ $(id -u) -ne 0 ]]; then namespace=(unshare --map-root-user --mount --propagation private); fi
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "skip: systemd-analyze verify and the runs on the fixtures need a mount namespace (root, or user namespaces)"
  exit 0
fi
[[ -d /srv ]] || fail "no /srv to lay the fixtures' tmpfs over"
"${namespace[@]}" bash -c "$(declare -p tree base units service timer prefix binary fixtures instances \
  allowed scratch); $(declare -f in_namespace); in_namespace"
