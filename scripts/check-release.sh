#!/usr/bin/env bash
# Checks the release: `cmake --workflow --preset release` leaves every package and archive
# and a matching SHA256SUMS in build/release/packages, the archives hold what they should,
# and a second build of the same commit, from a fresh clone in another directory, later and
# with another umask, gives the same bytes for every binary and every file of the release.
# Stops at the first failed check, or after naming every file that differs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh g++-mingw-w64-x86-64 rpm dpkg-dev zip unzip groff-base git file \
  clang lld libfast-float-dev lib32stdc++-12-dev libc6-dev-i386

source scripts/check-lib.sh

# The second build is of the last commit; changes that are not committed would differ.
[[ -z $(git status --porcelain --untracked-files=no) ]] \
  || fail "the working tree has changes that are not committed; commit them first"

echo "--- Release workflow"
# The command that README's Install section starts with.
install_command=$(awk '/^## Install$/ { section = 1 } section && /^```$/ { getline; print; exit }' README.md)
[[ $install_command == "cmake --workflow --preset release" ]] \
  || fail "README's Install section does not start with the release workflow: '$install_command'"
echo "$install_command"
umask 022
started=$SECONDS
bash -c "$install_command"
echo "the release workflow took $((SECONDS - started)) s"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[[ -n $version ]] || fail "no project version in build/release/CMakeCache.txt"
packages=build/release/packages
deb=tidewell_${version}_amd64.deb
rpm=tidewell-${version}-1.x86_64.rpm
windows=tidewell-${version}-win64.zip
dos=tidewell-${version}-dos.zip
source=tidewell-${version}.tar.gz
expected=$(printf '%s\n' SHA256SUMS "$deb" "$rpm" "$windows" "$dos" "$source" | LC_ALL=C sort)
actual=$(cd "$packages" && LC_ALL=C ls -A)
[[ $actual == "$expected" ]] \
  || fail "$packages holds"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"
(cd "$packages" && sha256sum --strict -c SHA256SUMS) || fail "SHA256SUMS does not match"
[[ $(wc -l <"$packages/SHA256SUMS") -eq 5 ]] || fail "SHA256SUMS does not list the five packages"
ok "$packages holds the five packages and SHA256SUMS, which matches them"
for name in "$deb" "$rpm" "$windows" "$dos" "$source"; do
  grep -qF "\`$name\`" README.md || fail "README.md does not name $name as the release makes it"
done
ok "README.md names the packages as the release makes them"

echo "--- Windows archive"
[[ $(unzip -Z1 "$packages/$windows") == $'LICENSE\nREADME.md\ntidewell.exe\ntidewell.txt' ]] \
  || fail "$windows does not hold exactly LICENSE, README.md, tidewell.exe and tidewell.txt"
unzip -q "$packages/$windows" -d "$scratch/windows"
# Every line ends in CR LF: as many CRs as LFs, and no LF alone once the CRs are gone.
crlf_only() {  # file
  [[ $(tr -cd '\n' <"$1" | wc -c) == $(tr -cd '\r' <"$1" | wc -c) ]]
}
for text in README.md LICENSE tidewell.txt; do
  crlf_only "$scratch/windows/$text" || fail "$windows: $text does not end every line in CR LF"
done
cmp <(tr -d '\r' <"$scratch/windows/README.md") README.md \
  || fail "$windows: README.md differs from the source"
cmp <(tr -d '\r' <"$scratch/windows/LICENSE") LICENSE || fail "$windows: LICENSE differs from the source"
exe_type=$(file -b "$scratch/windows/tidewell.exe")
[[ $exe_type == "PE32+ executable (console) x86-64"*"for MS Windows"* ]] \
  || fail "$windows: tidewell.exe is a '$exe_type'"
x86_64-w64-mingw32-nm "$scratch/windows/tidewell.exe" 2>&1 | grep -q 'no symbols' \
  || fail "$windows: tidewell.exe is not stripped"
cmp -s build/windows/tidewell.exe "$scratch/windows/tidewell.exe" \
  && fail "$windows: tidewell.exe is the build's unstripped program"
manual=$scratch/windows-manual.txt
tr -d '\r' <"$scratch/windows/tidewell.txt" >"$manual"
grep -q "^TIDEWELL(1) .* User Commands .* TIDEWELL(1)\$" "$manual" \
  || fail "$windows: tidewell.txt has no manual page header"
grep -q "Tidewell $version" "$manual" || fail "$windows: tidewell.txt does not show version $version"
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
  grep -qx "$section" "$manual" || fail "$windows: tidewell.txt has no $section section"
done
! LC_ALL=C grep -q $'[\b\e]' "$manual" || fail "$windows: tidewell.txt has overstriking or escapes"
ok "$windows: the stripped Windows program, and README.md, LICENSE and the manual as text in CR LF"

echo "--- MS-DOS archive"
dos_members=$'APPINFO/TIDEWELL.LSM\nBIN/TIDEWELL.EXE\nDOC/TIDEWELL/LICENSE.TXT\nDOC/TIDEWELL/README.TXT\nDOC/TIDEWELL/TIDEWELL.TXT'
[[ $(unzip -Z1 "$packages/$dos") == "$dos_members" ]] \
  || fail "$dos does not hold exactly APPINFO/TIDEWELL.LSM, BIN/TIDEWELL.EXE and DOC/TIDEWELL/ with LICENSE.TXT, README.TXT and TIDEWELL.TXT"
unzip -q "$packages/$dos" -d "$scratch/dos"
[[ $(head -c 2 "$scratch/dos/BIN/TIDEWELL.EXE") == MZ ]] || fail "$dos: TIDEWELL.EXE is no MZ program"
cmp -s build/dos/TIDEWELL.EXE "$scratch/dos/BIN/TIDEWELL.EXE" \
  || fail "$dos: TIDEWELL.EXE is not the build's program"
for text in APPINFO/TIDEWELL.LSM DOC/TIDEWELL/{README,LICENSE,TIDEWELL}.TXT; do
  crlf_only "$scratch/dos/$text" || fail "$dos: $text does not end every line in CR LF"
done
cmp <(tr -d '\r' <"$scratch/dos/DOC/TIDEWELL/README.TXT") <(perl scripts/dos-text.pl README.md) \
  || fail "$dos: README.TXT is not README.md as DOS text"
cmp <(tr -d '\r' <"$scratch/dos/DOC/TIDEWELL/LICENSE.TXT") LICENSE || fail "$dos: LICENSE.TXT is not LICENSE"
cmp <(tr -d '\r' <"$scratch/dos/DOC/TIDEWELL/TIDEWELL.TXT") <(tr -d '\r' <"$manual") \
  || fail "$dos: TIDEWELL.TXT is not the manual page as text"
cmp -s "$scratch/dos/DOC/TIDEWELL/TIDEWELL.TXT" "$scratch/windows/tidewell.txt" \
  || fail "$dos: TIDEWELL.TXT is not the manual as text of $windows"
lsm=$(tr -d '\r' <"$scratch/dos/APPINFO/TIDEWELL.LSM")
description=$(sed -n 's/^CMAKE_PROJECT_DESCRIPTION:STATIC=//p' build/release/CMakeCache.txt)
for field in "Begin3" "Title: *Tidewell" "Version: *$version" "Entered-date: *[0-9]{4}-[0-9]{2}-[0-9]{2}" \
    "Author: *the Tidewell developers" "Platforms: *DOS" \
    "Copying-policy: *$(head -n 1 LICENSE)" "End"; do
  grep -qxE "$field" <<<"$lsm" || fail "$dos: TIDEWELL.LSM has no line '$field'"
done
# The description, folded onto continuation lines, reads as the project's.
lsm_description=$(sed -n '/^Description:/,/^[A-Z][a-z-]*:/p' <<<"$lsm" | sed '$d' |
  sed 's/^Description://' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[[ $lsm_description == "$description" ]] ||
  fail "$dos: TIDEWELL.LSM's description '$lsm_description' is not the project's, '$description'"
bash scripts/check-dos-texts.sh "$packages/$dos" || fail "$dos: its texts are not fit for DOS"
ok "$dos: BIN/TIDEWELL.EXE, APPINFO/TIDEWELL.LSM, and README.TXT, LICENSE.TXT and the manual in DOC/TIDEWELL/, in CR LF"

echo "--- Source archive"
commit=$(git rev-parse HEAD)
[[ $(gzip -dc "$packages/$source" | git get-tar-commit-id) == "$commit" ]] \
  || fail "$source is not an archive of the last commit $commit"
gzip -dc "$packages/$source" | tar -t | grep -v '/$' | LC_ALL=C sort >"$scratch/source-list.txt"
git ls-tree -r --name-only HEAD | sed "s|^|tidewell-$version/|" | LC_ALL=C sort \
  >"$scratch/tree-list.txt"
diff -u "$scratch/tree-list.txt" "$scratch/source-list.txt" \
  || fail "$source does not hold exactly the files of the last commit (- commit, + archive)"
ok "$source holds the tree of commit $commit under tidewell-$version/"

echo "--- Second build from a fresh clone"
# Another directory, another umask, a later time. The tests ran in the first build; this
# one builds only what the release ships.
rebuild=$scratch/elsewhere/tidewell-rebuild
started=$SECONDS
(
  umask 077
  git clone --quiet --no-checkout "$root" "$rebuild"
  git -C "$rebuild" checkout --quiet --detach "$commit"
  cd "$rebuild"
  cmake --preset release >/dev/null
  cmake --build --preset release --target tidewell archives
  cpack --preset release >/dev/null
)
echo "the second build took $((SECONDS - started)) s"

echo "--- Both builds give the same bytes"
artifacts=(build/release/tidewell build/windows/tidewell.exe)
while IFS= read -r name; do
  artifacts+=("$packages/$name")
done < <(cd "$packages" && LC_ALL=C ls -A)
while IFS= read -r name; do
  [[ -e $packages/$name ]] || artifacts+=("$packages/$name")
done < <(cd "$rebuild/$packages" && LC_ALL=C ls -A)
different=()
for artifact in "${artifacts[@]}"; do
  if [[ ! -e $artifact ]]; then
    echo "only the second build made $artifact"
    different+=("$artifact")
  elif [[ ! -e $rebuild/$artifact ]]; then
    echo "only the first build made $artifact"
    different+=("$artifact")
  elif ! cmp "$artifact" "$rebuild/$artifact"; then
    different+=("$artifact")
  else
    echo "same: $artifact"
  fi
done
((${#different[@]} == 0)) || fail "the two builds differ in: ${different[*]}"
ok "the two builds gave the same bytes for all ${#artifacts[@]} files"

echo
echo "Release checks passed."
