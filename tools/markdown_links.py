#!/usr/bin/env python3
"""Checks that every relative link of the Markdown files named on standard
input, separated by NUL, names a file or folder that exists. Prints the
broken ones and exits 1, or says that all resolve."""

import os
import re
import sys

names = [n for n in sys.stdin.read().split("\0") if n]
broken = []
for name in names:
    with open(name, encoding="utf-8") as f:
        text = re.sub(r"```.*?```", "", f.read(), flags=re.S)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        path = target.split("#")[0]
        if not path or re.match(r"^[a-z]+:", path):
            continue
        if not os.path.exists(os.path.join(os.path.dirname(name), path)):
            broken.append(f"{name}: {target}")
print("\n".join(broken) or f"lint: the links of {len(names)} Markdown files resolve")
sys.exit(1 if broken else 0)
