#!/usr/bin/env python3
"""The files each archive and package holds, from the one list of them,
members.txt beside this file. Run with a kind, it prints that kind's paths,
one a line."""

import os
import sys

LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "members.txt")


def members(kind):
    """The paths of the kind's files, in the list's order."""
    paths = []
    with open(LIST, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            kinds, path = line.split()
            if kind in kinds.split(","):
                paths.append(path)
    return paths


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: members.py KIND")
    found = members(sys.argv[1])
    if not found:
        sys.exit(f"members.py: no file of the kind {sys.argv[1]} in {LIST}")
    print("\n".join(found))
