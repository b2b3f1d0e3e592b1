#!/usr/bin/env bash
# Checks the text files of the MS-DOS release archive as DOS shows them: every one in
# ASCII, with CR LF line ends and no line wider than 80 columns, and the LSM entry with
# each of its fields, its description too within 80 columns.
#
#   bash scripts/check-dos-texts.sh build/release/packages/tidewell-VERSION-dos.zip
set -euo pipefail

zip=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch"
failures=0
fail() { echo "check-dos-texts: $*"; failures=$((failures + 1)); }

texts=(APPINFO/TIDEWELL.LSM DOC/TIDEWELL/README.TXT DOC/TIDEWELL/LICENSE.TXT
  DOC/TIDEWELL/TIDEWELL.TXT)
for text in "${texts[@]}"; do
  file=$scratch/$text
  if [[ ! -f $file ]]; then
    fail "$zip holds no $text"
    continue
  fi
  if LC_ALL=C grep -nq $'[^\t\r -~]' "$file"; then
    fail "$text holds bytes beyond ASCII or control bytes, first at line $(LC_ALL=C grep -n $'[^\t\r -~]' "$file" | head -n 1 | cut -d: -f1)"
  fi
  if [[ $(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n') != 0d0a ]] ||
    LC_ALL=C grep -qv $'\r$' "$file" || LC_ALL=C grep -q $'\r.' "$file"; then
    fail "$text does not end every line in CR LF"
  fi
  # A tab moves to the next multiple of 8, as DOS shows it.
  wide=$(tr -d '\r' <"$file" | expand | awk 'length > 80 { n++; if (!first) first = NR } END { if (n) print n " lines, first line " first }')
  [[ -z $wide ]] || fail "$text has lines wider than 80 columns: $wide"
done

lsm=$(tr -d '\r' <"$scratch/APPINFO/TIDEWELL.LSM")
[[ $(head -n 1 <<<"$lsm") == Begin3 ]] || fail "TIDEWELL.LSM does not start with Begin3"
[[ $(tail -n 1 <<<"$lsm") == End ]] || fail "TIDEWELL.LSM does not end with End"
for field in Title Version Entered-date Description Keywords Author Maintained-by \
  Primary-site Platforms Copying-policy; do
  grep -qE "^$field: +[^ ]" <<<"$lsm" || fail "TIDEWELL.LSM has no $field"
done
grep -qE '^Entered-date: +[0-9]{4}-[0-9]{2}-[0-9]{2}$' <<<"$lsm" ||
  fail "TIDEWELL.LSM's Entered-date is no date"

if ((failures > 0)); then
  echo "check-dos-texts: $failures failure(s) in $zip"
  exit 1
fi
echo "check-dos-texts: $zip: its texts are ASCII in CR LF, at most 80 columns, and the LSM has every field"
