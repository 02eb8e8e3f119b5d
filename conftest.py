"""What plane's test drivers share: the settings CTest gives them, the
program under test and the command that runs it, their work folders, and
a way to run a step that must succeed."""

import importlib
import os
import shlex
import shutil
import subprocess
import sys

import pytest

# What marks a work folder as a test's own, to be emptied on its next run.
WORK_MARK = ".plane-test-work"


def pytest_addoption(parser):
    group = parser.getgroup("plane")
    group.addoption("--program", help="the program under test")
    group.addoption("--emulator", default="",
                    help="the command that runs the program, such as wine or qemu-aarch64 -L DIR")
    group.addoption("--target", default="linux", choices=("linux", "windows"),
                    help="the system the program is built for")
    group.addoption("--source-dir", help="the source tree")
    group.addoption("--work-dir", help="a folder of the test's own")
    group.addoption("--setting", action="append", default=[], metavar="NAME=VALUE",
                    help="a setting of the build that the test reads")


def given(request, option):
    value = request.config.getoption(option)
    if not value:
        pytest.fail(f"the test needs --{option.replace('_', '-')}", pytrace=False)
    return value


@pytest.fixture(scope="session")
def program_path(request):
    """The program under test, as built."""
    return given(request, "program")


@pytest.fixture(scope="session")
def emulator(request):
    """The command that runs the build's programs, as a list: empty for
    the machine's own."""
    return shlex.split(request.config.getoption("emulator"))


@pytest.fixture(scope="session")
def program(emulator, program_path):
    """The command that runs the program under test: under its emulator
    where it has one."""
    return emulator + [program_path]


@pytest.fixture(scope="session")
def windows(request):
    """Whether the program is built for Windows (and runs under wine)."""
    return request.config.getoption("target") == "windows"


@pytest.fixture(scope="session")
def source_dir(request):
    return given(request, "source_dir")


@pytest.fixture(scope="session")
def setting(request):
    """The value of the build setting NAME, given as --setting NAME=VALUE."""
    settings = dict(s.split("=", 1) for s in request.config.getoption("setting"))

    def value(name):
        if name not in settings:
            pytest.fail(f"the test needs --setting {name}=VALUE", pytrace=False)
        return settings[name]
    return value


@pytest.fixture(scope="session")
def work_dir(request):
    """The test's own folder, made empty. A folder that is there already is
    emptied only when it carries this harness's mark, so that a wrong path
    costs nothing."""
    folder = os.path.abspath(given(request, "work_dir"))
    if os.path.lexists(folder):
        if not os.path.isfile(os.path.join(folder, WORK_MARK)):
            pytest.fail(f"{folder} is there and is not a test's work folder: "
                        f"not emptying it (it has no {WORK_MARK})", pytrace=False)
        shutil.rmtree(folder)
    os.makedirs(folder)
    with open(os.path.join(folder, WORK_MARK), "w", encoding="utf-8"):
        pass
    return folder


@pytest.fixture(scope="session")
def run():
    """Runs a step that must succeed: returns its completed process, text
    captured; fails the test with the command and its output otherwise."""
    def step(command, **options):
        options.setdefault("text", True)
        result = subprocess.run(command, capture_output=True, check=False, **options)
        if result.returncode != 0:
            pytest.fail(f"{shlex.join(map(str, command))} exited {result.returncode}:\n"
                        f"{result.stdout}\n{result.stderr}", pytrace=False)
        return result
    return step


@pytest.fixture(scope="session")
def tool_module(source_dir):
    """The Python module of tools/ that a name names, imported."""
    def imported(name):
        sys.path.insert(0, os.path.join(source_dir, "tools"))
        try:
            return importlib.import_module(name)
        finally:
            sys.path.pop(0)
    return imported
