#!/usr/bin/env python3
"""Builds the Debian packages as Debian builds them, with dpkg-buildpackage
from a clean copy of the tree, twice, in two folders of other names, and
checks them as Debian does: their names, the control fields debian/control
gives them, their contents, lintian's verdict, the program they carry, its
hardening, and the autopkgtests, run against the packages' contents.
Nothing is installed.

Settings: version, the project's.
"""

import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess

import pytest

from source_tree import export, tree_files

ARCH = subprocess.run(
    ["dpkg", "--print-architecture"], check=True, capture_output=True, text=True
).stdout.strip()
TOOLS = ["dpkg-buildpackage", "dh", "lintian", "hardening-check", "readelf"]
# The fields of a binary paragraph of debian/control that the package
# carries as they are written there, where it has them (Description: its
# first line).
COPIED_FIELDS = ["Package", "Section", "Priority", "Multi-Arch", "Description"]

FILES = {
    "plane": [
        "./usr/bin/point",
        "./usr/share/doc/plane/README.md.gz",
        "./usr/share/doc/plane/changelog.gz",
        "./usr/share/doc/plane/copyright",
        "./usr/share/man/man1/point.1.gz",
    ],
    "libplane-dev": [
        "./usr/include/geometry/point.hpp",
        "./usr/share/cmake/plane/planeConfig.cmake",
        "./usr/share/cmake/plane/planeConfigVersion.cmake",
        "./usr/share/cmake/plane/planeTargets.cmake",
        "./usr/share/doc/libplane-dev/changelog.gz",
        "./usr/share/doc/libplane-dev/copyright",
        "./usr/share/pkgconfig/plane.pc",
    ],
}

# What lintian writes to its error stream whenever it runs as root, as the
# test run in CI does: a remark on how it was started, not on a package.
LINTIAN_AS_ROOT = "running with root privileges is not recommended!"


# What an older lintian says of a package that follows a newer Debian
# policy than it knows: Debian 12's knows 4.6.2, and the package follows
# Debian 13's.
NEWER_STANDARDS = re.compile(r"W: plane source: newer-standards-version \S+ \(current is \S+\)$")


def try_run(*command, **options):
    """Runs a command whose outcome the test looks at itself."""
    return subprocess.run(command, capture_output=True, check=False, **options)


def paragraphs(control):
    """The paragraphs of a Debian control file: [{field: value}], each value
    its first line."""
    with open(control, encoding="utf-8") as f:
        return [dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", p, re.M))
                for p in f.read().strip().split("\n\n")]


def hardening_check_options(step, folder):
    """hardening-check's options that leave out the protections that it
    finds in no program that this machine's compiler makes with Debian's
    hardening flags (a reference built in `folder`): control-flow
    protection where the C library is built without it (Debian 12, and 13
    on amd64), branch protection on the architectures that have none. What
must succeed is run by `step`."""
    environment = dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all")
    flags = {
        name: step(["dpkg-buildflags", "--get", name], env=environment).stdout.split()
        for name in ["CPPFLAGS", "CXXFLAGS", "LDFLAGS"]
    }
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "reference.cpp")
    program = os.path.join(folder, "reference")
    with open(source, "w", encoding="utf-8") as f:
        f.write("#include <cstdio>\nint main() { std::puts(\"X: \"); }\n")
    step(["c++", *flags["CPPFLAGS"], *flags["CXXFLAGS"], *flags["LDFLAGS"], "-o", program, source])
    report = try_run("hardening-check", program, text=True).stdout
    usage = try_run("hardening-check", "--help", text=True).stdout
    options = []
    for option, feature in [("--nocfprotection", "Control flow integrity"),
                            ("--nobranchprotection", "Branch Protection")]:
        if option in usage and f" {feature}: yes" not in report:
            options.append(option)
    return options


def build(step, source_dir, settings):
    """dpkg-buildpackage -us -uc in a fresh copy of the tree, run by `step`
    (the harness's runner of what must succeed); returns its output."""
    folder = settings["folder"]
    export(source_dir, folder)
    environment = {
        name: value for name, value in os.environ.items()
        if not name.startswith(("DEB_", "DH_", "MAKE", "CMAKE_", "CTEST_"))
    }
    environment.update(TZ=settings["TZ"], LC_ALL="C.UTF-8")
    jobs = max(1, len(os.sched_getaffinity(0)) // 2)
    umask = f"umask {settings['umask']:03o} && exec \"$@\""
    return step(["sh", "-c", umask, "sh", "dpkg-buildpackage", "-us", "-uc", f"-j{jobs}"],
                cwd=folder, env=environment).stdout


def autopkgtests(control):
    """The test names in an autopkgtest control file, with each paragraph's
    restrictions: [(name, {restriction})]."""
    tests = []
    with open(control, encoding="utf-8") as f:
        for paragraph in f.read().strip().split("\n\n"):
            fields = dict(re.findall(r"^([A-Za-z-]+):\s*(.*)$", paragraph, re.M))
            restrictions = set(fields.get("Restrictions", "").replace(",", " ").split())
            tests += [(name, restrictions) for name in fields["Tests"].replace(",", " ").split()]
    return tests


class Packages:
    """The packages of two builds, the first one's unpacked into one tree
    as if all were installed."""

    def __init__(self, step, source_dir, work_dir, version):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        if missing:
            pytest.fail(f"{', '.join(missing)} missing (tools/install-deps.sh installs them)",
                        pytrace=False)
        self.step, self.version, self.work_dir = step, version, work_dir
        self.debs = {"plane": f"plane_{version}_{ARCH}.deb",
                     "plane-dbgsym": f"plane-dbgsym_{version}_{ARCH}.deb",
                     "libplane-dev": f"libplane-dev_{version}_all.deb"}
        self.source = [f"plane_{version}.dsc", f"plane_{version}.tar.xz"]
        self.changes = f"plane_{version}_{ARCH}.changes"
        # The two builds: the folder each copy of the tree is built in, and
        # the umask and time zone it is built with. The source package
        # records the folder's own name, as any tar of a folder does, so
        # that name is the same.
        self.builds = {
            "first": {"folder": os.path.join(work_dir, "first", "plane"), "umask": 0o022, "TZ": "UTC"},
            "second": {"folder": os.path.join(work_dir, "second", "of-another-name", "plane"),
                       "umask": 0o077, "TZ": "XYZ-14"},
        }
        with concurrent.futures.ThreadPoolExecutor() as pool:
            outputs = list(pool.map(lambda b: build(step, source_dir, b), self.builds.values()))
        self.output = outputs[0]
        self.first, self.second = (os.path.dirname(b["folder"]) for b in self.builds.values())
        self.tree = self.builds["first"]["folder"]
        self.root = os.path.join(work_dir, "root")
        for deb in self.debs.values():
            step(["dpkg-deb", "-x", self.path(deb), self.root])

    def path(self, name):
        return os.path.join(self.first, name)

    def field(self, package, name):
        """The value of a control field of `package` (its first line), or
        None if absent."""
        value = self.step(["dpkg-deb", "--field", self.path(self.debs[package]), name]).stdout
        value = value.rstrip("\n")
        return value.split("\n")[0] if value else None


@pytest.fixture(scope="module")
def packages(run, source_dir, work_dir, setting):
    return Packages(run, source_dir, work_dir, setting("version"))


def test_the_build_makes_the_packages_and_the_source(packages):
    made = sorted(n for n in os.listdir(packages.first) if os.path.isfile(packages.path(n)))
    expected = [*packages.debs.values(), *packages.source, packages.changes,
                f"plane_{packages.version}_{ARCH}.buildinfo"]
    assert made == sorted(expected)


def test_the_build_runs_the_tests(packages):
    assert re.search(r"\n100% tests passed, 0 tests failed out of [1-9]", packages.output)


@pytest.mark.parametrize("package", ["plane", "libplane-dev"])
def test_the_package_has_the_fields_of_its_paragraph(packages, source_dir, package):
    control = paragraphs(os.path.join(source_dir, "debian/control"))
    source, binary = control[0], next(p for p in control if p.get("Package") == package)
    # Section and Priority, when a binary paragraph has none, are the
    # source paragraph's.
    given = {**{k: v for k, v in source.items() if k in ("Section", "Priority")}, **binary}
    wanted = {name: given[name] for name in COPIED_FIELDS if name in given}
    architecture = binary["Architecture"]
    wanted.update(Version=packages.version, Source=None if package == "plane" else "plane",
                  Architecture=ARCH if architecture == "any" else architecture)
    assert {name: packages.field(package, name) for name in wanted} == wanted


@pytest.mark.parametrize("package, name, expected", [
    pytest.param("plane-dbgsym", "Package", "plane-dbgsym", id="the debug symbols' package"),
    pytest.param("plane-dbgsym", "Depends", "plane (= {version})", id="the debug symbols are the program's"),
    # The header needs nothing at all, not even the program.
    pytest.param("libplane-dev", "Depends", None, id="the header depends on nothing"),
])
def test_field_debhelper_gives(packages, package, name, expected):
    assert packages.field(package, name) == (expected and expected.format(version=packages.version))


def test_the_program_depends_on_the_libraries_it_links(packages):
    depends = packages.field("plane", "Depends") or ""
    assert re.match(r"^libc6 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)$", depends), depends


@pytest.mark.parametrize("package", FILES)
def test_file_list(packages, package):
    listing = try_run("dpkg-deb", "--contents", packages.path(packages.debs[package]), text=True)
    assert listing.returncode == 0, listing.stderr
    files = [line.split()[5] for line in listing.stdout.splitlines() if not line.startswith("d")]
    assert sorted(files) == sorted(FILES[package])


def test_the_source_is_the_tree_alone(packages, source_dir):
    listing = try_run("tar", "-tJf", packages.path(packages.source[1]), text=True)
    assert listing.returncode == 0, listing.stderr
    files = sorted(n.split("/", 1)[1] for n in listing.stdout.splitlines() if not n.endswith("/"))
    # dpkg-source leaves out version control's own files.
    tree = [n for n in tree_files(source_dir) if os.path.basename(n) != ".gitignore"]
    assert files == tree


def test_pkg_config_names_the_system_prefix(packages):
    # As pkg-config knows the system's, so that it adds no -I for
    # /usr/include.
    with open(os.path.join(packages.root, "usr/share/pkgconfig/plane.pc"), encoding="utf-8") as f:
        pc = f.read().splitlines()
    assert "prefix=/usr" in pc
    assert "Cflags: -I${includedir}" in pc


def test_the_packaged_program_runs(packages):
    point = os.path.join(packages.root, "usr/bin/point")
    # Linked dynamically, so that updates of the C and C++ libraries reach
    # it.
    dynamic = try_run("readelf", "--dynamic", point, text=True)
    assert "Shared library: [libstdc++.so.6]" in dynamic.stdout
    result = try_run(point, input=b"3 4\n", timeout=10)
    assert (result.stdout, result.stderr, result.returncode) == (b"X: Y: ", b"", 0)


@pytest.fixture(scope="module")
def hardening(packages):
    """What hardening-check says of the packaged program."""
    point = os.path.join(packages.root, "usr/bin/point")
    options = hardening_check_options(packages.step, os.path.join(packages.work_dir, "hardening"))
    return try_run("hardening-check", *options, point, text=True)


@pytest.mark.parametrize("feature", ["Position Independent Executable", "Stack protected",
                                     "Read-only relocations", "Immediate binding"])
def test_the_packaged_program_is_hardened(hardening, feature):
    assert hardening.returncode == 0, hardening.stdout + hardening.stderr
    assert f" {feature}: yes\n" in hardening.stdout


def test_lintian_finds_nothing(packages):
    result = try_run("lintian", "--pedantic", "-I", packages.path(packages.changes), text=True)
    remarks = [line for line in result.stderr.splitlines() if line != LINTIAN_AS_ROOT]
    findings = [line for line in result.stdout.splitlines() if not NEWER_STANDARDS.match(line)]
    assert (findings, remarks, result.returncode) == ([], [], 0), result.stdout


def test_the_autopkgtests_are_the_program_and_the_consumer(packages):
    tests = autopkgtests(os.path.join(packages.tree, "debian/tests/control"))
    assert sorted(name for name, _ in tests) == ["consumer", "program"]


@pytest.mark.parametrize("name", ["consumer", "program"])
def test_the_autopkgtest_passes_on_the_packages(packages, name):
    # The installed packages stand in the unpacked tree: the program on
    # PATH, CMake's packages under its prefix, pkg-config's files under its
    # sysroot.
    restrictions = dict(autopkgtests(os.path.join(packages.tree, "debian/tests/control")))[name]
    usr = os.path.join(packages.root, "usr")
    scratch = os.path.join(packages.work_dir, "autopkgtest", name)
    os.makedirs(scratch)
    environment = dict(
        os.environ,
        PATH=os.path.join(usr, "bin") + os.pathsep + os.environ["PATH"],
        CMAKE_PREFIX_PATH=usr,
        PKG_CONFIG_LIBDIR=os.path.join(usr, "share/pkgconfig"),
        PKG_CONFIG_SYSROOT_DIR=packages.root,
        AUTOPKGTEST_TMP=scratch,
    )
    result = try_run(os.path.join(packages.tree, "debian/tests", name), cwd=packages.tree,
                 env=environment, text=True, timeout=120)
    # As autopkgtest judges it: a failure is a non-zero status, or anything
    # on standard error unless the test allows it.
    assert result.returncode == 0, result.stdout + result.stderr
    if "allow-stderr" not in restrictions:
        assert result.stderr == ""


def test_builds_in_two_folders_are_identical(packages):
    differ = []
    for name in [*packages.debs.values(), *packages.source]:
        with open(os.path.join(packages.first, name), "rb") as f:
            first_bytes = f.read()
        with open(os.path.join(packages.second, name), "rb") as f:
            second_bytes = f.read()
        print(f"{name}: {hashlib.sha256(first_bytes).hexdigest()}")
        if first_bytes != second_bytes:
            differ.append(name)
    assert differ == [], f"differ between {packages.first} and {packages.second}"
