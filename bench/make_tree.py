#!/usr/bin/env python3
"""Builds a pristine benchmark directory and a manifest of what pruning must leave.

Two kinds of directory:

  issues:   N entries in all: C issues NODELIST.001 .. NODELIST.<C> whose last-write dates
            fall on C distinct days (in shuffled order, so the newest issue is not the
            highest number), and N - C unrelated files: half with short names that are
            valid 8.3 names (U0000001.DAT), half with long names (unrelated-0000002.txt).
  wildcard: N candidate files W0000001.001 .. (suffixes 001..999 over and over, so the
            first part tells them apart), last written at distinct times seven hours
            apart in shuffled order; pruned with the base name '*'.

Every file is empty; the dates are set to noon (issues) or to whole hours (wildcard) local
time, so that every tool sees the same local day. The manifest (JSON, beside the
directory) lists the names that must survive among the files that pruning may delete.
"""

import argparse
import json
import os
import random
import shutil
import sys
import time


def local_noon(year, month, day):
    """Seconds since the epoch of noon local time on the given day."""
    return time.mktime((year, month, day, 12, 0, 0, 0, 0, -1))


def create(dir_fd, name, mtime=None):
    fd = os.open(name, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644, dir_fd=dir_fd)
    os.close(fd)
    if mtime is not None:
        os.utime(name, (mtime, mtime), dir_fd=dir_fd)


def build_issues(path, entries, issues, rng):
    dir_fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        base = local_noon(2020, 1, 1)
        offsets = list(range(issues))
        rng.shuffle(offsets)
        candidates = []
        for number, offset in enumerate(offsets, start=1):
            name = f"NODELIST.{number:03d}"
            # Noon plus whole days; mktime keeps noon across changes of summer time.
            day = time.localtime(base + offset * 86400)
            create(dir_fd, name, local_noon(day.tm_year, day.tm_mon, day.tm_mday))
            candidates.append((offset, name))
        for index in range(1, entries - issues + 1):
            name = f"U{index:07d}.DAT" if index % 2 else f"unrelated-{index:07d}.txt"
            create(dir_fd, name)
        newest = max(candidates)[0]
        kept = sorted(name for offset, name in candidates if offset == newest)
        return kept, len(candidates)
    finally:
        os.close(dir_fd)


def build_wildcard(path, entries, rng):
    dir_fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        base = local_noon(1990, 1, 1)
        slots = list(range(entries))
        rng.shuffle(slots)
        by_day = {}
        for index, slot in enumerate(slots, start=1):
            name = f"W{index:07d}.{(index - 1) % 999 + 1:03d}"
            mtime = base + slot * 7 * 3600
            create(dir_fd, name, mtime)
            day = time.localtime(mtime)[:3]
            by_day.setdefault(day, []).append(name)
        kept = sorted(by_day[max(by_day)])
        return kept, entries
    finally:
        os.close(dir_fd)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--entries", type=int, required=True)
    parser.add_argument("--issues", type=int, help="issues among the entries (issues kind)")
    parser.add_argument("--wildcard", action="store_true", help="all entries are candidates")
    parser.add_argument("--seed", type=int, default=6)
    args = parser.parse_args()
    if not args.wildcard and not 1 <= (args.issues or 0) <= min(999, args.entries):
        sys.exit("--issues must be 1 to 999 and at most --entries")

    rng = random.Random(args.seed)
    partial = args.directory + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    if args.wildcard:
        kept, candidates = build_wildcard(partial, args.entries, rng)
    else:
        kept, candidates = build_issues(partial, args.entries, args.issues, rng)
    manifest = {"entries": args.entries, "candidates": candidates, "kept": kept}
    shutil.rmtree(args.directory, ignore_errors=True)
    os.rename(partial, args.directory)
    with open(args.directory + ".json", "w", encoding="ascii") as out:
        json.dump(manifest, out)


if __name__ == "__main__":
    main()
