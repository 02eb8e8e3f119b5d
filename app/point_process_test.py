"""Runs the point program as its own process and drives it as a script
would: through pipes, and looks at the bytes it writes."""

import os
import random
import select
import signal
import subprocess
import threading
import time

import pytest

import dialogue

FIRST, SECOND = dialogue.prompts()
PROMPTS = FIRST + SECOND
# How long anything the program should do may take, and how long it must
# stay quiet to count as waiting.
PATIENCE = 20.0
QUIET = 0.3


def start(program, args=(), **kwargs):
    return subprocess.Popen(
        program + list(args),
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


def feed(program, data, keep_open=False, args=()):
    """Runs the program with `data` on its standard input, closed after it
    unless `keep_open`, and returns (stdout, stderr, exit status), the status
    None if the program did not end in time."""
    proc = start(program, args)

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


def rows(cases):
    """The inputs the program's tests share, each a row of a table here."""
    return [pytest.param(case, id=case.name) for case in cases]


# What the program writes, as its users see it: the one place the prompts'
# bytes are written out. Every other test takes them from the program's
# header, which this holds to the same bytes.
@pytest.mark.parametrize("given", [
    pytest.param(b"3 4\n", id="two numbers"),
    pytest.param(b"abc\n", id="no number"),
])
def test_the_program_writes_x_colon_space_then_y_colon_space(program, given):
    assert feed(program, given) == (b"X: Y: ", b"", 0)
    assert (FIRST, SECOND) == (b"X: ", b"Y: "), "the header's prompts are not the program's"


# Input written at once and then closed, as a script feeds it.
@pytest.mark.parametrize("case", rows(dialogue.cases()))
def test_table_input_gives_exactly_the_prompts(program, case):
    assert feed(program, case.input) == (PROMPTS, b"", 0)


# Where the reads end before the input does, the program ends by itself
# with its standard input still open.
@pytest.mark.parametrize("case", rows(c for c in dialogue.cases() if not c.at_end))
def test_table_input_ends_it_without_the_end_of_input(program, case):
    assert feed(program, case.input, keep_open=True) == (PROMPTS, b"", 0)


@pytest.mark.parametrize("given, args", [
    pytest.param(b"3 4\n", ["--help", "-x", "5", "X: "], id="arguments are ignored"),
    pytest.param(b"abc\n", ["7", "8"], id="arguments are ignored on bad input"),
])
def test_arguments_are_ignored(program, given, args):
    assert feed(program, given, args=args) == (PROMPTS, b"", 0)


# Whatever reaches standard input, the program ends by itself, writes only
# its prompts and nothing to standard error.
@pytest.mark.parametrize("given, keep_open", [
    pytest.param(b"\0\0\0 3 4\n\0", True, id="NUL bytes"),
    pytest.param(random.Random(20261231).randbytes(65536), False, id="random binary bytes"),
    pytest.param(b"9" * 100_000 + b" 4\n", True, id="a 100,000-digit number"),
    pytest.param(b" \t\n\r\v\f" * 700_000 + b"3 4\n", True, id="megabytes of whitespace first"),
])
def test_any_bytes_end_it_with_only_the_prompts(program, given, keep_open):
    out, err, status = feed(program, given, keep_open)
    assert status is not None, "the program did not end by itself"
    assert status == 0, "crashed or failed"
    assert out == PROMPTS
    assert err == b""


def test_closed_standard_input(program):
    def close_standard_input():
        try:
            os.close(0)
        except OSError:  # closed already
            pass

    proc = start(program, stdin=subprocess.DEVNULL, preexec_fn=close_standard_input)
    out, err = proc.communicate(timeout=PATIENCE)
    assert (out, err, proc.returncode) == (PROMPTS, b"", 0)


def run_on(program, output, ignore_sigpipe):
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
        proc = start(program, stdout=stdout, **options)
    _, err = proc.communicate(b"3 4\n", timeout=PATIENCE)
    return proc.returncode, err


# When standard output cannot take the prompts, the program ends with exit
# status 1 and writes nothing to standard error. On Linux a default SIGPIPE
# still ends it, as it ends any program a shell starts; Windows has no
# SIGPIPE, so there the failed write is all there is.
@pytest.mark.parametrize("output, ignore_sigpipe, on_linux, on_windows", [
    pytest.param("full", False, 1, 1, id="a full device"),
    pytest.param("closed", False, 1, 1, id="closed"),
    pytest.param("gone", True, 1, 1, id="a pipe whose reader has gone, SIGPIPE ignored"),
    pytest.param("gone", False, -signal.SIGPIPE, 1, id="a pipe whose reader has gone"),
])
def test_lost_output_says_so_in_the_exit_status(program, windows, output, ignore_sigpipe,
                                                on_linux, on_windows):
    status, err = run_on(program, output, ignore_sigpipe)
    assert err == b""
    assert status == (on_windows if windows else on_linux)


class Dialogue:
    """The program with its input left open, typed at in answer to each
    prompt."""

    def __init__(self, program):
        self.proc = start(program)
        self.out = self.proc.stdout.fileno()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.communicate()

    def type(self, text):
        self.proc.stdin.write(text)
        self.proc.stdin.flush()

    def read_until(self, wanted):
        return read_until(self.out, wanted)

    def assert_waiting(self):
        assert read_for(self.out, QUIET) == b"", "no output while it waits"
        assert self.proc.poll() is None, "still running, waiting for input"

    def assert_ends_with_input_open(self):
        assert read_for(self.out, PATIENCE) == b"", "nothing after the prompts"
        assert self.proc.wait(timeout=PATIENCE) == 0
        assert not self.proc.stdin.closed
        assert self.proc.stderr.read() == b""


@pytest.fixture
def talk(program):
    talk = Dialogue(program)
    yield talk
    talk.close()


def test_each_prompt_comes_before_its_read(talk):
    assert talk.read_until(FIRST) == FIRST
    talk.assert_waiting()
    talk.type(b"3\n")
    assert talk.read_until(SECOND) == SECOND
    talk.assert_waiting()
    talk.type(b"4\n")
    talk.assert_ends_with_input_open()


@pytest.mark.parametrize("answer", [
    pytest.param(b"3 4\n", id="both numbers on one line"),
    pytest.param(b"abc\n", id="letters end the run without waiting"),
])
def test_one_answer_to_the_first_prompt(talk, answer):
    assert talk.read_until(FIRST) == FIRST
    talk.type(answer)
    assert talk.read_until(SECOND) == SECOND
    talk.assert_ends_with_input_open()
