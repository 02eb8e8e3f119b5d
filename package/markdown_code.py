"""The code that the documents show, for the tests that build it: the
fenced blocks of a Markdown file, and the warning flags that docs/library.md
says the header is built under."""

import os
import re

FENCE = re.compile(r"^```(\S*)\s*$")


def blocks(path):
    """The fenced blocks of the Markdown file at path, in order, each as
    (language, text, line of its opening fence, index of the block after it
    or None where prose stands between them)."""
    found = []
    language, lines, start, prose_since = None, [], 0, True
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fence = FENCE.match(line)
            if language is None and fence:
                if found and not prose_since:
                    found[-1][3] = len(found)
                language, lines, start = fence.group(1), [], number
            elif language is not None and line.rstrip() == "```":
                found.append([language, "".join(lines), start, None])
                language, prose_since = None, False
            elif language is not None:
                lines.append(line)
            elif line.strip():
                prose_since = True
    return [tuple(block) for block in found]


def programs(source_dir):
    """Each C++ block with a main() in README.md and docs/, as (name, code,
    what it prints): the name is the file and line, what it prints the text
    block right after it, with nothing between, or None where there is none."""
    paths = [os.path.join(source_dir, "README.md")]
    docs = os.path.join(source_dir, "docs")
    paths += [os.path.join(docs, name) for name in sorted(os.listdir(docs)) if name.endswith(".md")]
    for path in paths:
        found = blocks(path)
        for language, text, line, after in found:
            if language == "cpp" and re.search(r"\bint main\(", text):
                printed = None
                if after is not None and found[after][0] == "text":
                    printed = found[after][1]
                yield f"{os.path.relpath(path, source_dir)}:{line}", text, printed


def header_warnings(source_dir):
    """The warning flags that docs/library.md names for every build of the
    header: its text block that starts with -Wall."""
    for language, text, _, _ in blocks(os.path.join(source_dir, "docs", "library.md")):
        if language == "text" and text.startswith("-Wall"):
            return text.split()
    raise LookupError("docs/library.md names no warning flags in a text block starting with -Wall")
