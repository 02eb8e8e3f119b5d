#!/usr/bin/env python3
"""Runs the point program as its own process and drives it as a script
would: through pipes, and looks at the bytes it writes.

Usage: point_process_test.py [--emulator CMD] PROGRAM [unittest args]
"""

import argparse
import os
import random
import select
import signal
import shlex
import subprocess
import sys
import threading
import time
import unittest

PROMPTS = b"X: Y: "

# Set from the command line in main().
PROGRAM: list[str] = []
UNDER_WINE = False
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


def read_for(fd, seconds, until=None):
    """Reads from fd until `seconds` pass, the other end closes, or the data
    read ends with `until`; returns all it read."""
    data = b""
    deadline = time.monotonic() + seconds
    while until is None or not data.endswith(until):
        left = deadline - time.monotonic()
        if left <= 0:
            break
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


def read_until(fd, wanted):
    """Reads from fd until its data ends with `wanted`; returns all it read."""
    return read_for(fd, PATIENCE, until=wanted)


def feed(data, keep_open=False, args=()):
    """Runs the program with `data` on its standard input, closed after it
    unless `keep_open`, and returns (stdout, stderr, exit status), the status
    None if the program did not end in time."""
    proc = start(args)

    def write():
        try:
            proc.stdin.write(data)
            proc.stdin.flush()
            if not keep_open:
                proc.stdin.close()
        except OSError:  # the program ended without reading it all
            pass

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    try:
        out = read_for(proc.stdout.fileno(), PATIENCE)
        status = proc.wait(timeout=PATIENCE)
        err = proc.stderr.read()
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = b"", b""
        status = None
    finally:
        proc.wait()
        writer.join(timeout=PATIENCE)
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
    return out, err, status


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
                self.assertEqual(feed(given, args=args), (PROMPTS, b"", 0))


class BadInput(unittest.TestCase):
    """Whatever reaches standard input, the program ends by itself, writes
    only its prompts and nothing to standard error."""

    CASES = [
        # name, standard input, whether it stays open after the data
        ("NUL bytes", b"\0\0\0 3 4\n\0", True),
        ("random binary bytes", random.Random(20261231).randbytes(65536), False),
        ("a 100,000-digit number", b"9" * 100_000 + b" 4\n", True),
        ("megabytes of whitespace first", b" \t\n\r\v\f" * 700_000 + b"3 4\n", True),
        ("a lone sign", b"-\n", True),
        ("a sign apart from its digits", b"+ 4\n", True),
        ("an exponent marker without digits", b"3e\n4\n", True),
        ("out of float's range", b"1e39\n", True),
        ("out of range negative", b"-1e39 4\n", True),
        ("a hexadecimal number", b"0x10\n", True),
    ]

    def test_ends_and_writes_only_the_prompts(self):
        for name, given, keep_open in self.CASES:
            with self.subTest(name):
                out, err, status = feed(given, keep_open)
                self.assertIsNotNone(status, "the program did not end by itself")
                self.assertEqual(status, 0, "crashed or failed")
                self.assertEqual(out, PROMPTS)
                self.assertEqual(err, b"")

    def test_closed_standard_input(self):
        def close_standard_input():
            try:
                os.close(0)
            except OSError:  # closed already
                pass

        proc = start(stdin=subprocess.DEVNULL, preexec_fn=close_standard_input)
        out, err = proc.communicate(timeout=PATIENCE)
        self.assertEqual((out, err, proc.returncode), (PROMPTS, b"", 0))


class LostOutput(unittest.TestCase):
    """When standard output cannot take the prompts, the program ends with
    exit status 1 and writes nothing to standard error. On Linux a default
    SIGPIPE still ends it, as it ends any program a shell starts; Windows
    has no SIGPIPE, so there the failed write is all there is."""

    CASES = [
        # name, standard output, SIGPIPE ignored, exit status on Linux and
        # under wine
        ("a full device", "full", False, 1, 1),
        ("closed", "closed", False, 1, 1),
        ("a pipe whose reader has gone, SIGPIPE ignored", "gone", True, 1, 1),
        ("a pipe whose reader has gone", "gone", False, -signal.SIGPIPE, 1),
    ]

    @staticmethod
    def run_on(output, ignore_sigpipe):
        """Runs the program on "3 4" with standard output as `output` says;
        returns its exit status and what it wrote to standard error."""
        # This interpreter ignores SIGPIPE; unless restored, the program
        # inherits that.
        options = {"restore_signals": not ignore_sigpipe}
        if output == "full":
            stdout = open("/dev/full", "wb")
        elif output == "gone":
            read_end, write_end = os.pipe()
            os.close(read_end)
            stdout = os.fdopen(write_end, "wb")
        else:
            stdout = open(os.devnull, "wb")
            options["preexec_fn"] = lambda: os.close(1)
        with stdout:
            proc = start(stdout=stdout, **options)
        _, err = proc.communicate(b"3 4\n", timeout=PATIENCE)
        return proc.returncode, err

    def test_the_exit_status_says_so(self):
        for name, output, ignore_sigpipe, on_linux, under_wine in self.CASES:
            with self.subTest(name):
                status, err = self.run_on(output, ignore_sigpipe)
                self.assertEqual(err, b"")
                self.assertEqual(status, under_wine if UNDER_WINE else on_linux)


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


def main():
    global PROGRAM, UNDER_WINE
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--emulator", default="", help="command that runs PROGRAM")
    parser.add_argument("program")
    args, rest = parser.parse_known_args()
    PROGRAM = shlex.split(args.emulator) + [args.program]
    # Windows has no SIGPIPE; an emulator of another processor, such as
    # qemu-user, delivers it as Linux does.
    UNDER_WINE = "wine" in os.path.basename(shlex.split(args.emulator or "-")[0])
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
