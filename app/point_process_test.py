#!/usr/bin/env python3
"""Runs the point program as its own process and drives it as a person or a
script would: through pipes, and through a pseudo-terminal.

Usage: point_process_test.py [--emulator CMD] [--no-pty] PROGRAM [unittest args]
"""

import argparse
import os
import select
import shlex
import subprocess
import sys
import time
import unittest

PROMPTS = b"X: Y: "

# Set from the command line in main().
PROGRAM: list[str] = []
RUN_PTY = True
# How long anything the program should do may take, and how long it must
# stay quiet to count as waiting.
PATIENCE = 20.0
QUIET = 0.3


def start(args=(), **kwargs):
    return subprocess.Popen(
        PROGRAM + list(args),
        stdin=kwargs.pop("stdin", subprocess.PIPE),
        stdout=kwargs.pop("stdout", subprocess.PIPE),
        stderr=kwargs.pop("stderr", subprocess.PIPE),
        **kwargs,
    )


def read_for(fd, seconds):
    """Reads from fd until `seconds` pass or the other end closes."""
    data = b""
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # a pseudo-terminal whose other side has closed
            break
        if not chunk:
            break
        data += chunk
    return data


def read_until(fd, wanted, seconds=None):
    """Reads from fd until its data ends with `wanted`; returns all it read."""
    data = b""
    deadline = time.monotonic() + (seconds or PATIENCE)
    while not data.endswith(wanted):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


class PipedInput(unittest.TestCase):
    """Input written at once and then closed, as a script feeds it."""

    CASES = [
        # name, standard input, arguments
        ("numbers on one line", b"3 4\n", []),
        ("numbers on two lines", b"3\n4\n", []),
        ("crlf line ends", b"3\r\n4\r\n", []),
        ("spaces, sign and exponent", b"  -2.5e1\n7\n", []),
        ("letters", b"abc\n", []),
        ("empty input", b"", []),
        ("input ends after first number", b"3", []),
        ("arguments are ignored", b"3 4\n", ["--help", "-x", "5", "X: "]),
        ("arguments are ignored on bad input", b"abc\n", ["7", "8"]),
    ]

    def test_output_is_exactly_the_prompts(self):
        for name, given, args in self.CASES:
            with self.subTest(name):
                proc = start(args)
                out, err = proc.communicate(given, timeout=PATIENCE)
                self.assertEqual(out, PROMPTS)
                self.assertEqual(err, b"")
                self.assertEqual(proc.returncode, 0)


class Dialogue(unittest.TestCase):
    """Input typed in answer to each prompt, the input left open throughout."""

    def setUp(self):
        self.proc = start()
        self.out = self.proc.stdout.fileno()

    def tearDown(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.communicate()

    def type(self, text):
        self.proc.stdin.write(text)
        self.proc.stdin.flush()

    def assert_waiting(self):
        self.assertEqual(read_for(self.out, QUIET), b"", "no output while it waits")
        self.assertIsNone(self.proc.poll(), "still running, waiting for input")

    def assert_ends_with_input_open(self):
        self.assertEqual(read_for(self.out, PATIENCE), b"", "nothing after the prompts")
        self.assertEqual(self.proc.wait(timeout=PATIENCE), 0)
        self.assertFalse(self.proc.stdin.closed)
        self.assertEqual(self.proc.stderr.read(), b"")

    def test_each_prompt_comes_before_its_read(self):
        self.assertEqual(read_until(self.out, b"X: "), b"X: ")
        self.assert_waiting()
        self.type(b"3\n")
        self.assertEqual(read_until(self.out, b"Y: "), b"Y: ")
        self.assert_waiting()
        self.type(b"4\n")
        self.assert_ends_with_input_open()

    def test_both_numbers_on_one_line(self):
        self.assertEqual(read_until(self.out, b"X: "), b"X: ")
        self.type(b"3 4\n")
        self.assertEqual(read_until(self.out, b"Y: "), b"Y: ")
        self.assert_ends_with_input_open()

    def test_letters_end_the_run_without_waiting(self):
        self.assertEqual(read_until(self.out, b"X: "), b"X: ")
        self.type(b"abc\n")
        self.assertEqual(read_until(self.out, b"Y: "), b"Y: ")
        self.assert_ends_with_input_open()


class Console(unittest.TestCase):
    """A person at a terminal, with the terminal's own echo."""

    def test_screen_shows_each_answer_after_its_prompt(self):
        if not RUN_PTY:
            self.skipTest("no pseudo-terminal for this target")
        import pty

        master, slave = pty.openpty()
        try:
            proc = start(stdin=slave, stdout=slave, stderr=slave)
            os.close(slave)
            screen = read_until(master, b"X: ")
            os.write(master, b"3\n")
            screen += read_until(master, b"Y: ")
            os.write(master, b"4\n")
            screen += read_for(master, PATIENCE)
            self.assertEqual(proc.wait(timeout=PATIENCE), 0)
        finally:
            os.close(master)
        self.assertEqual(screen.decode().splitlines(), ["X: 3", "Y: 4"])


def main():
    global PROGRAM, RUN_PTY
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--emulator", default="", help="command that runs PROGRAM")
    parser.add_argument("--no-pty", action="store_true", help="skip the terminal case")
    parser.add_argument("program")
    args, rest = parser.parse_known_args()
    PROGRAM = shlex.split(args.emulator) + [args.program]
    RUN_PTY = not args.no_pty
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
