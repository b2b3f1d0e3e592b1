#!/usr/bin/env python3
"""Prunes a directory of numbered issues the way a user might script it with os.scandir.

Usage: prune.py DIRECTORY REGEX

Among the ordinary files whose whole name matches REGEX (case ignored) and ends in a
three-digit number above 0, keeps those last written on the newest local day, reports
each kept one and deletes the others.
"""

import os
import re
import sys
import time


def main():
    directory, pattern = sys.argv[1], re.compile(sys.argv[2], re.IGNORECASE)
    issues = []
    with os.scandir(directory) as entries:
        for entry in entries:
            name = entry.name
            if pattern.fullmatch(name) and int(name[-3:]) > 0 and entry.is_file():
                day = time.localtime(entry.stat().st_mtime)[:3]
                issues.append((day, entry.path, name))
    if not issues:
        print("no files")
        return
    newest = max(day for day, _, _ in issues)
    for day, path, name in issues:
        if day == newest:
            print(name, "saved.")
        else:
            os.unlink(path)


if __name__ == "__main__":
    main()
