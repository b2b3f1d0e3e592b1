#!/usr/bin/env bash
# Checks that every file and folder docs/architecture.md names is in the tree:
# - a path with a slash (`src/platform/system.h`, `src/driver/`, `cmake/X.cmake`) is taken
#   from the top of the tree; one that starts with no top-level folder (`posix/`,
#   `platform/rules/`) or with `.../` must end some path of the tree;
# - a file name in backquotes (`dos_calls.h`, `posix_errors.cpp`) must be the name of a
#   file of the tree, `*` standing for any characters;
# - `name.{h,cpp}` stands for name.h and name.cpp, each of which must be there.
# Usage: scripts/check-doc-paths.sh [DOCUMENT...]   (default docs/architecture.md)
set -euo pipefail
cd "$(dirname "$0")/.."

documents=("$@")
((${#documents[@]} > 0)) || documents=(docs/architecture.md)

# The tree: the files git knows, committed or about to be, and the folders that hold them.
mapfile -t files < <(git ls-files --cached --others --exclude-standard)
declare -A file_set=() base_set=() folder_set=()
for file in "${files[@]}"; do
  [[ -e $file ]] || continue  # deleted and not yet committed
  file_set[$file]=1
  base_set[${file##*/}]=1
  folder=$file
  while [[ $folder == */* ]]; do
    folder=${folder%/*}
    folder_set[$folder/]=1
  done
done

# Whether a path (a file, or a folder when it ends in /) is in the tree, from its top or,
# when relative is set, as the end of some path.
in_tree() {  # path, relative
  local path=$1 known
  if [[ -z $2 ]]; then
    [[ -n ${file_set[$path]:-} || -n ${folder_set[$path]:-} ]]
    return
  fi
  for known in "${!file_set[@]}" "${!folder_set[@]}"; do
    [[ $known == "$path" || $known == */"$path" ]] && return 0
  done
  return 1
}
# Whether a file name (which may hold *) is the name of a file of the tree.
name_in_tree() {  # name
  local known
  for known in "${!base_set[@]}"; do
    # shellcheck disable=SC2053 # the name is a pattern on purpose
    [[ $known == $1 ]] && return 0
  done
  return 1
}
# The names a word stands for: `a.{h,cpp}` gives a.h and a.cpp.
expand() {  # word
  if [[ $1 =~ ^(.*)\{([^}]*)\}(.*)$ ]]; then
    local alternative
    IFS=, read -ra alternatives <<<"${BASH_REMATCH[2]}"
    for alternative in "${alternatives[@]}"; do
      printf '%s\n' "${BASH_REMATCH[1]}$alternative${BASH_REMATCH[3]}"
    done
  else
    printf '%s\n' "$1"
  fi
}

top_level='^(src|cmake|scripts|tests|docs|fuzz|man|bench|\.ci)/'
missing=()
checked=0
for document in "${documents[@]}"; do
  [[ -f $document ]] || { echo "check-doc-paths: no $document"; exit 1; }
  # Paths with a slash in the drawings (the fenced blocks) and in backquotes, and backquoted
  # file names; prose such as "and/or" is no path.
  mapfile -t words < <(
    awk '/^```/ { fenced = !fenced; next } fenced' "$document" |
      grep -oE '(\.\.\./)?[A-Za-z0-9_.*-]+/[A-Za-z0-9_./{},*-]*'
    grep -oE '`(\.\.\./)?[A-Za-z0-9_.*-]+/[A-Za-z0-9_./{},*-]*`' "$document" | tr -d '`'
    grep -oE '`[A-Za-z0-9_*.-]+\.([a-zA-Z]+|\{[a-z,]+\})`' "$document" | tr -d '`'
  )
  for word in "${words[@]}"; do
    word=${word%.}  # a full stop that ends a sentence
    while IFS= read -r name; do
      checked=$((checked + 1))
      if [[ $name == */* ]]; then
        relative=1
        if [[ $name == .../* ]]; then
          name=${name#.../}
        elif [[ $name =~ $top_level ]]; then
          relative=""
        fi
        in_tree "$name" "$relative" || missing+=("$document: $name")
      else
        name_in_tree "$name" || missing+=("$document: $name")
      fi
    done < <(expand "$word")
  done
done

if ((${#missing[@]} > 0)); then
  echo "check-doc-paths: names of files that are not in the tree:"
  printf '  %s\n' "${missing[@]}" | sort -u
  exit 1
fi
echo "check-doc-paths: all $checked names in ${documents[*]} are in the tree"
