#!/usr/bin/env python3
"""Runs the point program at a terminal, as a person does, and reads the
screen as that person sees it.

The program runs on a pseudo-terminal of 80x24 with TERM=xterm; keys are
typed as a terminal sends them (Enter is CR, Backspace is DEL), and all the
program's console writes are rendered by a terminal emulator (pyte). The
tests look at the rendered screen, the cursor, and whether the program has
ended, never at the bytes on the wire.

For a Windows program (under wine), the console is wine's: it takes the
terminal into raw mode a moment after the program starts, and handles the
keys itself from then on.
"""

import concurrent.futures
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time

import pytest

import dialogue

try:
    import pyte
except ImportError:
    pyte = None

COLUMNS, LINES = 80, 24
ENTER, BACKSPACE, CTRL_D = "\r", "\x7f", "\x04"

# How long anything the program should do may take; how long it must stay
# quiet to count as waiting; and how long a screen that is not the one
# expected must stay unchanged to count as final.
PATIENCE = 20.0
QUIET = 0.5
SETTLED = 2.0


class Terminal:
    """The program on a pseudo-terminal, and the screen its output draws."""

    def __init__(self, command, wine_console):
        self.wine_console = wine_console
        self.screen = pyte.Screen(COLUMNS, LINES)
        self.stream = pyte.ByteStream(self.screen)
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", LINES, COLUMNS, 0, 0))

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(
            command,
            stdin=slave,
            stdout=slave,
            stderr=slave,
            env=dict(os.environ, TERM="xterm"),
            preexec_fn=controlling_terminal,
        )
        os.close(slave)
        self.closed = False
        self.last_drawn = time.monotonic()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)

    def pump(self, seconds):
        """Renders what the program draws for `seconds`, or until every
        holder of the terminal has closed it."""
        deadline = time.monotonic() + seconds
        while not self.closed:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # EIO: the terminal's other side is closed
                chunk = b""
            if not chunk:
                self.closed = True
                return
            self.stream.feed(chunk)
            self.last_drawn = time.monotonic()

    def wait_for(self, condition, what):
        """Renders until `condition()` holds; fails, showing the screen, if
        it does not within PATIENCE, or if the screen shows something else
        and stays as it is for SETTLED."""
        deadline = time.monotonic() + PATIENCE
        while not condition():
            now = time.monotonic()
            settled = self.lines() and now - self.last_drawn > SETTLED
            if now > deadline or settled:
                raise AssertionError(f"waited in vain for {what}\n{self.show()}")
            self.pump(0.02)

    def type(self, keys):
        os.write(self.master, keys.encode())

    def lines(self):
        """The screen's lines as a person reads them: no trailing blanks,
        no empty lines after the last text."""
        rows = [row.rstrip() for row in self.screen.display]
        while rows and not rows[-1]:
            rows.pop()
        return rows

    def cursor(self):
        return (self.screen.cursor.y, self.screen.cursor.x)

    def reads_keys(self):
        """Whether keys typed now reach the console that reads them: the
        terminal driver's line editing natively; wine's console only once it
        has switched the terminal to raw mode."""
        if not self.wine_console:
            return True
        return not termios.tcgetattr(self.master)[3] & termios.ICANON

    def show(self):
        return "\n".join(
            [f"screen (cursor at row {self.cursor()[0]}, column {self.cursor()[1]}):"]
            + [f"|{row}" for row in self.lines()]
            + [f"running: {self.proc.poll() is None}"]
        )


def screen_is(terminal, lines, cursor):
    return terminal.lines() == lines and terminal.cursor() == cursor


# The prompts as the screen shows them.
X, Y = (prompt.decode() for prompt in dialogue.prompts())

# Each scenario: the answers typed, each once the screen shows what comes
# before it and the console takes keys, then the screen once the program has
# ended. A screen is its lines and the cursor's (row, column).
SCENARIOS = [
    (
        "an answer at each prompt",
        [
            ([X.rstrip()], (0, len(X)), "3" + ENTER),
            ([X + "3", Y.rstrip()], (1, len(Y)), "4" + ENTER),
        ],
        ([X + "3", Y + "4"], (2, 0)),
    ),
    (
        "both numbers on one line",
        [([X.rstrip()], (0, len(X)), "3 4" + ENTER)],
        ([X + "3 4", Y.rstrip()], (1, len(Y))),
    ),
    (
        "a typo erased before Enter never reaches the program",
        [
            ([X.rstrip()], (0, len(X)), "a" + BACKSPACE + "3" + ENTER),
            ([X + "3", Y.rstrip()], (1, len(Y)), "4" + ENTER),
        ],
        ([X + "3", Y + "4"], (2, 0)),
    ),
    (
        "letters end the run without waiting for another line",
        [([X.rstrip()], (0, len(X)), "abc" + ENTER)],
        ([X + "abc", Y.rstrip()], (1, len(Y))),
    ),
    (
        # The sign is taken and the read fails at the line end; the second
        # read does not go on to wait for the next line.
        "a sign with no digits ends the run without waiting",
        [([X.rstrip()], (0, len(X)), "-" + ENTER)],
        ([X + "-", Y.rstrip()], (1, len(Y))),
    ),
]
# Wine's console does not turn Ctrl+D, nor Ctrl+Z, into the end of the
# input: the program goes on waiting for a number there. So the end of input
# from the keyboard is a Linux terminal's only.
NATIVE_SCENARIOS = [
    (
        "end of input at the first prompt ends the run",
        [([X.rstrip()], (0, len(X)), CTRL_D)],
        ([X + Y.rstrip()], (0, len(X + Y))),
    ),
]


def drive(terminal, answers, ended):
    """Plays one scenario on `terminal`; returns its failure, or None."""
    try:
        for lines, cursor, keys in answers:
            terminal.wait_for(
                lambda: screen_is(terminal, lines, cursor) and terminal.reads_keys(),
                f"the screen {lines} with the cursor at {cursor}",
            )
            # It waits for the answer, and shows nothing more until it comes.
            terminal.pump(QUIET)
            assert screen_is(terminal, lines, cursor), terminal.show()
            assert terminal.proc.poll() is None, "ended before its answer was typed"
            terminal.type(keys)
        try:
            status = terminal.proc.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            terminal.pump(QUIET)
            raise AssertionError(f"still waiting after the last answer\n{terminal.show()}")
        # Whatever is still on its way to the screen once the program ends.
        terminal.pump(QUIET)
        assert status == 0
        assert (terminal.lines(), terminal.cursor()) == ended, terminal.show()
    except AssertionError as failure:
        return failure
    return None


@pytest.fixture(scope="module")
def played(program, windows):
    """Every scenario that the program's console can play, each on a
    terminal of its own, all at once, since most of a scenario is waiting:
    {name: its failure, or None}."""
    if pyte is None:
        pytest.fail(f"{sys.executable} cannot import pyte, the terminal emulator these "
                    "tests read the screen with: install Debian's python3-pyte "
                    "(tools/install-deps.sh does), and run them with /usr/bin/python3",
                    pytrace=False)
    try:
        for fd in os.openpty():
            os.close(fd)
    except OSError as error:
        pytest.fail(f"no pseudo-terminal to run the program on: {error}", pytrace=False)
    scenarios = SCENARIOS + ([] if windows else NATIVE_SCENARIOS)
    # The programs start here, before any thread does.
    terminals = [Terminal(program, windows) for _ in scenarios]
    try:
        with concurrent.futures.ThreadPoolExecutor(len(scenarios)) as pool:
            failures = list(pool.map(lambda t, s: drive(t, *s[1:]), terminals, scenarios))
    finally:
        for terminal in terminals:
            terminal.close()
    return {name: failure for (name, _, _), failure in zip(scenarios, failures)}


@pytest.mark.parametrize("name", [name for name, _, _ in SCENARIOS])
def test_scenario(played, name):
    if played[name]:
        raise played[name]


@pytest.mark.parametrize("name", [name for name, _, _ in NATIVE_SCENARIOS])
def test_scenario_at_a_linux_terminal(played, windows, name):
    if windows:
        pytest.skip("wine's console ends no input on Ctrl+D or Ctrl+Z")
    if played[name]:
        raise played[name]
