#!/bin/sh
# Prunes the current directory of numbered issues with the usual shell tools.
# Usage: prune.sh GLOB   (for instance 'NODELIST.[0-9][0-9][0-9]')
# Lists matching ordinary files with their local last-write day, newest first, keeps every
# file of the newest day (reported on stderr) and removes the rest.
find . -maxdepth 1 -type f -iname "$1" -printf '%TY%Tm%Td %f\n' |
  sort -r |
  awk 'NR == 1 { newest = $1 } $1 == newest { print $2 " saved." > "/dev/stderr"; next } { print $2 }' |
  xargs -r rm --
