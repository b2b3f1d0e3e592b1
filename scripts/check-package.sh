#!/usr/bin/env bash
# Checks what Tidewell ships: the version in the banner and the manual page, the install
# layout, the manual page, the Debian and the RPM package and the fully static binary.
# Builds the release and static presets, stops at the first failed check with a line that
# says what was wrong.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh groff man-db mandoc dpkg-dev lintian file util-linux rpm rpmlint cpio

source scripts/check-lib.sh

# Runs a command, fails with its output when it prints anything or exits non-zero.
silent() {
  local what=$1 output
  shift
  if ! output=$("$@" 2>&1); then
    printf '%s\n' "$output" >&2
    fail "$what: exit status not 0"
  fi
  if [[ -n $output ]]; then
    printf '%s\n' "$output" >&2
    fail "$what: printed messages"
  fi
  ok "$what"
}

# Runs BINARY in the fresh directory DIR and checks the no-files report and status 0.
check_no_files_run() {
  local what=$1 dir=$2
  shift 2
  local output status=0
  output=$(cd "$dir" && "$@" 2>&1) || status=$?
  printf '%s\n' "$output"
  [[ $status -eq 0 ]] || fail "$what: exit status $status, not 0"
  [[ $output == *"** No Files **"* ]] || fail "$what: no \"** No Files **\" in the output"
  [[ -z $(ls -A "$dir") ]] || fail "$what: the run left files behind"
  ok "$what"
}

echo "--- Release build"
cmake --preset release
cmake --build --preset release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[[ -n $version ]] || fail "no project version in build/release/CMakeCache.txt"
page=build/release/man/tidewell.1

echo "--- Version"
# The project version is the one source: the banner shows its major and minor version, the
# manual page's header the whole of it.
banner="Tidewell ${version%.*}  Copyright (c) 2026 the Tidewell developers"
mkdir "$scratch/banner"
first_line=$(cd "$scratch/banner" && "$root/build/release/tidewell" | head -n1)
[[ $first_line == "$banner"$'\r' ]] || fail "banner is '$first_line', not '$banner'"
grep -q "^\.TH TIDEWELL 1 [0-9-]* \"Tidewell $version\" " "$page" \
  || fail "$page: the header does not show version $version"
grep -qxF "$banner" "$page" || fail "$page: the example run does not show the banner"
! grep -n '@[A-Z_]*@' "$page" || fail "$page: a placeholder was left unreplaced"
ok "banner and manual page show version $version"

echo "--- cmake --install"
prefix=$scratch/prefix
# The prefix as Debian has /usr/local: bin/, lib/ and share/man/, but no man1/, no doc/
# and no lib/systemd/.
mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/share/man"
before=$(cd "$prefix" && find . | sort)
cmake --install build/release --prefix "$prefix"
[[ -x $prefix/bin/tidewell ]] || fail "no executable $prefix/bin/tidewell"
cmp build/release/tidewell "$prefix/bin/tidewell" || fail "installed binary differs from the built one"
cmp "$page" "$prefix/share/man/man1/tidewell.1" || fail "installed manual page differs"
cmp README.md "$prefix/share/doc/tidewell/README.md" || fail "installed README.md differs"
cmp LICENSE "$prefix/share/doc/tidewell/LICENSE" || fail "installed LICENSE differs"
cmp systemd/tidewell@.timer "$prefix/lib/systemd/system/tidewell@.timer" || fail "installed tidewell@.timer differs"
[[ -f $prefix/lib/systemd/system/tidewell@.service ]] || fail "no $prefix/lib/systemd/system/tidewell@.service"
ok "install lays out bin/tidewell, share/man/man1/tidewell.1, share/doc/tidewell/{README.md,LICENSE}, lib/systemd/system/tidewell@.{service,timer}"

echo "--- systemd units, installed"
bash scripts/check-systemd-units.sh / "$prefix/lib/systemd/system"

# README's uninstall steps, with this prefix for /usr/local, leave the prefix as it was.
uninstall=$(sed -n '/^- To uninstall what `cmake --install`/,/^- \|^$/p' README.md | tr '\n' ' ' |
  grep -o '`[^`]*`' | tr -d '`' | grep -E '^(xargs|rmdir) ' | sed "s|/usr/local|$prefix|g")
[[ $(grep -c . <<<"$uninstall") == 3 ]] || fail "README's uninstall steps not found: $uninstall"
(set -e; eval "$uninstall") || fail "README's uninstall steps failed"
[[ $(cd "$prefix" && find . | sort) == "$before" ]] ||
  fail "README's uninstall steps leave the prefix changed: $(cd "$prefix" && find . | sort | tr '\n' ' ')"
ok "README's uninstall steps remove what the install made, and only that"

echo "--- Manual page"
silent "groff -ww -z -man" groff -ww -z -man "$page"
# The terminal device breaks lines differently from the default one; check it too.
silent "groff -ww -z -Tutf8 -man" groff -ww -z -Tutf8 -man "$page"
silent "mandoc -Tlint" mandoc -Tlint "$page"
rendered=$scratch/man.txt
MANWIDTH=80 man -l "$page" >"$rendered" 2>"$scratch/man.err" || fail "man -l failed"
[[ ! -s $scratch/man.err ]] || { cat "$scratch/man.err" >&2; fail "man -l printed messages"; }
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES FILES NOTES; do
  grep -qx "$section" "$rendered" || fail "man -l: no $section section"
done
grep -Eq '^ +tidewell +- +keep ' "$rendered" || fail "man -l: NAME line is not 'tidewell - keep ...'"
overlong=$(awk 'length > 80' "$rendered")
[[ -z $overlong ]] || { printf '%s\n' "$overlong" >&2; fail "man -l: lines wider than 80 columns"; }
ok "man -l renders every section within 80 columns"

echo "--- Debian and RPM packages"
packages=build/release/packages
rm -rf "$packages"
cpack --preset release
deb=$packages/tidewell_${version}_amd64.deb
rpm=$packages/tidewell-${version}-1.x86_64.rpm
[[ -f $deb ]] || fail "cpack made no $deb"
[[ -f $rpm ]] || fail "cpack made no $rpm"
[[ $(ls "$packages") == "SHA256SUMS"$'\n'"${rpm##*/}"$'\n'"${deb##*/}" ]] \
  || fail "$packages holds other files than the two packages and SHA256SUMS: $(ls "$packages")"
(cd "$packages" && sha256sum --strict -c SHA256SUMS) || fail "SHA256SUMS does not match the packages"
ok "cpack --preset release made ${deb##*/} and ${rpm##*/}, with SHA256SUMS"

echo "--- Debian package"

dpkg -c "$deb" | tee "$scratch/contents.txt"
for path in ./usr/bin/tidewell ./usr/share/man/man1/tidewell.1.gz \
  ./usr/share/doc/tidewell/README.md ./usr/share/doc/tidewell/LICENSE \
  ./usr/share/doc/tidewell/copyright ./usr/lib/systemd/system/tidewell@.service \
  ./usr/lib/systemd/system/tidewell@.timer; do
  grep -q " $path\$" "$scratch/contents.txt" || fail "dpkg -c: $path is not in the package"
done
ok "dpkg -c lists the binary, the gzipped manual page, the documents and the systemd units"
# The units are shipped, never enabled or started: the package has no maintainer scripts.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | LC_ALL=C sort >"$scratch/control-members.txt"
[[ $(cat "$scratch/control-members.txt") == $'./control\n./md5sums' ]] \
  || fail "the Debian package's control part holds more than control and md5sums: $(tr '\n' ' ' <"$scratch/control-members.txt")"
ok "no maintainer scripts"

dpkg-deb -f "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tidewell ]] || fail "Package is not tidewell"
[[ $(field Version) == "$version" ]] || fail "Version is not the project's $version"
[[ $(field Section) == utils ]] || fail "Section is not utils"
[[ $(field Priority) == optional ]] || fail "Priority is not optional"
[[ $(field Maintainer) == "Tidewell developers <tidewell@localhost>" ]] || fail "wrong Maintainer"
[[ $(field Depends) == *libc6* ]] || fail "Depends names no libc6: dpkg-shlibdeps did not run"
[[ $(field Description | wc -l) -ge 2 ]] || fail "Description has no long part"
ok "control fields: package, version, section, priority, maintainer, computed dependencies"

# The maintainer address is local on purpose, and a native package without a Debian
# changelog is what this build makes; anything else lintian finds fails the check.
lintian --suppress-tags bogus-mail-host,no-changelog --fail-on error,warning "$deb" \
  || fail "lintian found problems in $deb"
ok "lintian"

unpacked=$scratch/unpacked
dpkg -x "$deb" "$unpacked"
mkdir "$scratch/empty-deb"
check_no_files_run "installed package binary runs in an empty directory" \
  "$scratch/empty-deb" "$unpacked/usr/bin/tidewell"
silent "groff -ww -z -man on the packaged page" \
  bash -o pipefail -c "gzip -dc '$unpacked/usr/share/man/man1/tidewell.1.gz' | groff -ww -z -man"
MANWIDTH=80 man -l "$unpacked/usr/share/man/man1/tidewell.1.gz" >"$scratch/man-deb.txt" \
  || fail "man -l failed on the packaged page"
grep -qx 'EXIT STATUS' "$scratch/man-deb.txt" || fail "man -l does not render the packaged page"
ok "man -l renders the packaged page"
bash scripts/check-systemd-units.sh "$unpacked" /usr/lib/systemd/system

echo "--- RPM package"
rpm -qpi "$rpm"
query() { rpm -qp --queryformat "$1" "$rpm"; }
[[ $(query '%{NAME}') == tidewell ]] || fail "RPM Name is not tidewell"
[[ $(query '%{VERSION}') == "$version" ]] || fail "RPM Version is not the project's $version"
[[ $(query '%{LICENSE}') == MIT ]] || fail "RPM License is not MIT"
[[ $(query '%{SUMMARY}') == "$(field Description | head -n1)" ]] \
  || fail "RPM Summary is not the Debian package's short description"
[[ $(query '%{DESCRIPTION}' | wc -l) -ge 2 ]] || fail "RPM Description has no long part"
rpm -qp --requires "$rpm" | grep -q '^libc\.so\.6' || fail "RPM requires no libc.so.6: no dependencies computed"
ok "RPM header: name, version, license, summary, description, computed dependencies"
scriptlets=$(rpm -qp --scripts --triggers "$rpm")
[[ -z $scriptlets ]] || { printf '%s\n' "$scriptlets" >&2; fail "the RPM package has scriptlets"; }
ok "no scriptlets: the systemd units are neither enabled nor started"

# Both packages install the same files with the same modes and owners; only the Debian
# package has the copyright file that Debian asks for.
rpm -qpl "$rpm" | tee "$scratch/rpm-list.txt"
for path in /usr/lib/systemd/system/tidewell@.service /usr/lib/systemd/system/tidewell@.timer; do
  grep -qxF "$path" "$scratch/rpm-list.txt" || fail "rpm -qpl: $path is not in the package"
done
! grep -qxE '/usr/lib/systemd(/system)?' "$scratch/rpm-list.txt" \
  || fail "the RPM package owns systemd's own unit folders"
ok "rpm -qpl lists the systemd units, and not the folders systemd owns"
rpm -qp --queryformat '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm" \
  | awk '$1 !~ /^d/' | sort >"$scratch/rpm-files.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $2, $6 }' \
  | grep -v ' /usr/share/doc/tidewell/copyright$' | sort >"$scratch/deb-files.txt"
[[ -s $scratch/deb-files.txt ]] || fail "dpkg-deb -c lists no files"
diff -u "$scratch/deb-files.txt" "$scratch/rpm-files.txt" \
  || fail "the RPM package does not install the files of the Debian package (- deb, + rpm)"
ok "the RPM package installs the same files as the Debian package: $(awk '{print $3}' "$scratch/rpm-files.txt" | tr '\n' ' ')"

rpm_unpacked=$scratch/rpm-unpacked
mkdir "$rpm_unpacked"
(cd "$rpm_unpacked" && rpm2cpio "$root/$rpm" | cpio -idm --quiet) || fail "rpm2cpio | cpio could not unpack $rpm"
while read -r _ _ path; do
  cmp "$unpacked$path" "$rpm_unpacked$path" || fail "$path differs between the two packages"
done <"$scratch/rpm-files.txt"
ok "every file has the same bytes in both packages"

# scripts/rpmlint.toml: gzipped manual pages as in the Debian package, no home page, and
# signed when published, not when built.
rpmlint --strict -c scripts/rpmlint.toml "$rpm" || fail "rpmlint found problems in $rpm"
ok "rpmlint"

echo "--- Static build"
# Only the binary: the static preset links it alone differently, and every test program
# would be the release build's again. The release build's end-to-end suite runs against it.
cmake --preset static
cmake --build --preset static --target tidewell
static=build/static/tidewell
file_output=$(file -L "$static")
printf '%s\n' "$file_output"
[[ $file_output == *"statically linked"* ]] || fail "file: $static is not statically linked"
if ldd_output=$(ldd "$static" 2>&1); then
  printf '%s\n' "$ldd_output" >&2
  fail "ldd lists shared libraries for $static"
fi
ok "$static is statically linked (ldd: $(echo $ldd_output))"

# A root that holds nothing but the binary: no loader, no libraries, no time zone files.
jail=$scratch/jail
mkdir -p "$jail/empty" "$jail/issues"
cp "$static" "$jail/tidewell"
in_jail=(unshare --root="$jail")
if [[ $(id -u) -ne 0 ]]; then in_jail=(unshare --map-root-user --root="$jail"); fi
check_no_files_run "static binary runs in a root with nothing else in it" \
  "$jail/empty" "${in_jail[@]}" --wd=/empty /tidewell
touch -d "2026-05-01 12:00" "$jail/issues/NODELIST.001"
touch -d "2026-05-08 12:00" "$jail/issues/NODELIST.002"
output=$("${in_jail[@]}" --wd=/issues /tidewell) || fail "static binary: pruning run failed"
printf '%s\n' "$output"
[[ $output == *"NODELIST.002 saved."* ]] || fail "static binary: did not report NODELIST.002 kept"
[[ $(ls "$jail/issues") == NODELIST.002 ]] || fail "static binary: NODELIST.001 was not deleted"
ok "static binary keeps the newest issue and deletes the older one"

cmake --build --preset release --target tidewell_e2e_tests
TIDEWELL_BINARY="$root/$static" bash scripts/run-e2e.sh 6 --gtest_brief=1 \
  || fail "the end-to-end suite fails against the static binary"
ok "end-to-end suite passes against the static binary"

echo
echo "Packaging checks passed."
