#!/usr/bin/env python3
"""The prompts wherever the documents show them: each text that reads as a
prompt (a code span, a quoted string, a transcript's line that starts with
X or Y and a sign) is the program's own, as coordinate_entry.hpp gives it,
in every document of the tree but the change log (whose entries tell what
was), and the pages users read first show them."""

import glob
import os
import re

import pytest

import dialogue

TOP = os.path.dirname(dialogue.HERE)
X, Y = (prompt.decode() for prompt in dialogue.prompts())
# The prompts as they are shown: each alone, both as a run through a pipe
# writes them, and that with its trailing blank gone, as a page renders it.
SHOWN = {X, Y, X + Y, (X + Y).rstrip()}
# A text that reads as a prompt: X or Y, a sign, and blanks or signs, once
# or twice.
PROMPT_LIKE = re.compile(r"(?:[XY][^\w`\"\n][^\w`\"\n]{0,2}){1,2}")
# Where the documents show the prompts: Markdown's code spans, the quoted
# strings of the Windows README and of the manual page's macros.
SPAN = {".md": re.compile(r"`([^`\n]+)`"), ".txt": re.compile(r'"([^"\n]+)"'),
        ".1": re.compile(r'"([^"\n]+)"')}
DOCUMENTS = sorted(os.path.relpath(path, TOP) for pattern in (
    "*.md", "docs/*.md", "windows/*.txt", "app/*.1") for path in glob.glob(os.path.join(TOP, pattern))
    if not path.endswith("CHANGELOG.md"))
# The pages a user reads first: each shows both prompts.
FIRST_PAGES = ["README.md", "windows/README.txt", "app/point.1", "docs/program.md"]


def transcript_lines(path, text):
    """The lines of the document's examples: Markdown's fenced blocks, the
    manual page's text lines."""
    if path.endswith(".md"):
        blocks = re.findall(r"^```[^\n]*\n(.*?)^```", text, re.M | re.S)
        return [line for block in blocks for line in block.splitlines()]
    if path.endswith(".1"):
        return [line for line in text.splitlines() if not line.startswith(".")]
    return []


def shown(document):
    """The texts of the document that read as prompts, and its examples'
    lines that start as one."""
    with open(os.path.join(TOP, document), encoding="utf-8") as f:
        text = f.read()
    spans = [span for span in SPAN[os.path.splitext(document)[1]].findall(text)
             if PROMPT_LIKE.fullmatch(span)]
    lines = [line for line in transcript_lines(document, text)
             if re.match(r"[XY][^\w\s]", line)]
    return spans, lines


@pytest.mark.parametrize("document", DOCUMENTS)
def test_the_document_shows_the_programs_own_prompts(document):
    spans, lines = shown(document)
    assert [span for span in spans if span not in SHOWN] == [], \
        f"{document} shows prompts that are not the program's {X!r} and {Y!r}"
    assert [line for line in lines if not line.startswith((X.rstrip(), Y.rstrip()))] == [], \
        f"{document}'s examples show prompts that are not the program's {X!r} and {Y!r}"


@pytest.mark.parametrize("document", FIRST_PAGES)
def test_the_first_pages_show_both_prompts(document):
    spans, _ = shown(document)
    assert {X, Y} <= set(spans), f"{document} does not show {X!r} and {Y!r}"
