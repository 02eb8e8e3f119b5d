"""What the program's tests share, as Python reads it: the prompts, from
coordinate_entry.hpp, and the inputs with what reading them leaves, from
entry_cases.inc, both beside this file. Run as a script with a folder, it
writes each input there as a file of its own, a fuzzer's seeds."""

import ast
import os
import re
import sys
from typing import NamedTuple

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "entry_cases.inc")
HEADER = os.path.join(HERE, "coordinate_entry.hpp")
STRING = r'"(?:[^"\\]|\\.)*"'
ROW = re.compile(rf"^PLANE_ENTRY_CASE\((\w+), ({STRING}), ([^,]+), ([^,]+), (true|false), "
                 rf"(true|false), ({STRING})\)$")


class Case(NamedTuple):
    name: str
    input: bytes
    failed: bool   # the reads leave the stream failed
    at_end: bool   # the reads meet the end of the input
    rest: bytes    # what stays unread


def prompts():
    """The two prompts, as bytes, in the order the program writes them."""
    with open(HEADER, encoding="utf-8") as f:
        found = dict(re.findall(r'^inline constexpr std::string_view (kPrompt[XY]) = ("[^"]*");$',
                                f.read(), re.M))
    return tuple(ast.literal_eval(found[name]).encode() for name in ("kPromptX", "kPromptY"))


def cases():
    rows = []
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("//"):
                continue
            match = ROW.match(line)
            if not match:
                raise ValueError(f"{TABLE}: not a row: {line}")
            name, given, _, _, failed, at_end, rest = match.groups()
            # C's escapes in these strings are Python's too.
            rows.append(Case(name, ast.literal_eval(given).encode(), failed == "true",
                             at_end == "true", ast.literal_eval(rest).encode()))
    return rows


if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for case in cases():
        with open(os.path.join(folder, case.name), "wb") as f:
            f.write(case.input)
