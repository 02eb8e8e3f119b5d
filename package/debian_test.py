#!/usr/bin/env python3
"""Builds the Debian packages as Debian builds them, with dpkg-buildpackage
from a clean copy of the tree, twice, in two folders of other names, and
checks them as Debian does: their names, control fields and contents,
lintian's verdict, the program they carry, its hardening, and the
autopkgtests, run against the packages' contents. Nothing is installed.

Usage: debian_test.py SOURCE_DIR VERSION WORK_DIR [unittest args]
"""

import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys
import unittest

from source_tree import export, tree_files

SOURCE_DIR, VERSION, WORK_DIR = sys.argv[1:4]
ARCH = subprocess.run(
    ["dpkg", "--print-architecture"], check=True, capture_output=True, text=True
).stdout.strip()
PROGRAM_DEB = f"plane_{VERSION}_{ARCH}.deb"
DEBUG_DEB = f"plane-dbgsym_{VERSION}_{ARCH}.deb"
DEV_DEB = f"libplane-dev_{VERSION}_all.deb"
DEBS = [PROGRAM_DEB, DEBUG_DEB, DEV_DEB]
SOURCE = [f"plane_{VERSION}.dsc", f"plane_{VERSION}.tar.xz"]
CHANGES = f"plane_{VERSION}_{ARCH}.changes"

# The two builds: the folder each copy of the tree is built in, and the
# umask and time zone it is built with. The source package records the
# folder's own name, as any tar of a folder does, so that name is the same.
BUILDS = {
    "first": {"folder": os.path.join(WORK_DIR, "first", "plane"), "umask": 0o022, "TZ": "UTC"},
    "second": {
        "folder": os.path.join(WORK_DIR, "second", "of-another-name", "plane"),
        "umask": 0o077,
        "TZ": "XYZ-14",
    },
}

# (package file, field, the value expected; None where the field must be absent)
CONTROL = [
    (PROGRAM_DEB, "Package", "plane"),
    (PROGRAM_DEB, "Version", VERSION),
    (PROGRAM_DEB, "Architecture", ARCH),
    (PROGRAM_DEB, "Section", "math"),
    (PROGRAM_DEB, "Priority", "optional"),
    (PROGRAM_DEB, "Description", "console program that asks for a point in the Cartesian plane"),
    (DEBUG_DEB, "Package", "plane-dbgsym"),
    (DEBUG_DEB, "Depends", f"plane (= {VERSION})"),
    (DEV_DEB, "Package", "libplane-dev"),
    (DEV_DEB, "Source", "plane"),
    (DEV_DEB, "Version", VERSION),
    (DEV_DEB, "Architecture", "all"),
    (DEV_DEB, "Multi-Arch", "foreign"),
    (DEV_DEB, "Section", "libdevel"),
    (DEV_DEB, "Priority", "optional"),
    (DEV_DEB, "Description", "C++ value type for a point in the Cartesian plane"),
    # The header needs nothing at all, not even the program.
    (DEV_DEB, "Depends", None),
]

FILES = {
    PROGRAM_DEB: [
        "./usr/bin/point",
        "./usr/share/doc/plane/README.md.gz",
        "./usr/share/doc/plane/changelog.gz",
        "./usr/share/doc/plane/copyright",
        "./usr/share/man/man1/point.1.gz",
    ],
    DEV_DEB: [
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


def run(*command, **options):
    return subprocess.run(command, capture_output=True, check=False, **options)


def hardening_check_options(folder):
    """hardening-check's options that leave out the protections that it
    finds in no program that this machine's compiler makes with Debian's
    hardening flags (a reference built in `folder`): control-flow
    protection where the C library is built without it (Debian 12, and 13
    on amd64), branch protection on the architectures that have none."""
    environment = dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all")
    flags = {
        name: run("dpkg-buildflags", "--get", name, env=environment, text=True).stdout.split()
        for name in ["CPPFLAGS", "CXXFLAGS", "LDFLAGS"]
    }
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "reference.cpp")
    program = os.path.join(folder, "reference")
    with open(source, "w", encoding="utf-8") as f:
        f.write("#include <cstdio>\nint main() { std::puts(\"X: \"); }\n")
    built = run("c++", *flags["CPPFLAGS"], *flags["CXXFLAGS"], *flags["LDFLAGS"], "-o", program, source,
                text=True)
    if built.returncode != 0:
        raise AssertionError(f"the reference program did not build:\n{built.stderr}")
    report = run("hardening-check", program, text=True).stdout
    usage = run("hardening-check", "--help", text=True).stdout
    options = []
    for option, feature in [("--nocfprotection", "Control flow integrity"),
                            ("--nobranchprotection", "Branch Protection")]:
        if option in usage and f" {feature}: yes" not in report:
            options.append(option)
    return options


def build(settings):
    """dpkg-buildpackage -us -uc in a fresh copy of the tree; returns its
    output, raising if it fails."""
    folder = settings["folder"]
    export(SOURCE_DIR, folder)
    environment = {
        name: value for name, value in os.environ.items()
        if not name.startswith(("DEB_", "DH_", "MAKE", "CMAKE_", "CTEST_"))
    }
    environment.update(TZ=settings["TZ"], LC_ALL="C.UTF-8")
    jobs = max(1, len(os.sched_getaffinity(0)) // 2)
    umask = f"umask {settings['umask']:03o} && exec \"$@\""
    result = run("sh", "-c", umask, "sh", "dpkg-buildpackage", "-us", "-uc", f"-j{jobs}",
                 cwd=folder, env=environment, text=True)
    if result.returncode != 0:
        raise AssertionError(f"dpkg-buildpackage in {folder} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def field(deb, name):
    """The value of a control field (its first line), or None if absent."""
    result = run("dpkg-deb", "--field", deb, name, text=True)
    if result.returncode != 0:
        raise AssertionError(f"dpkg-deb --field {deb} {name}: {result.stderr}")
    value = result.stdout.rstrip("\n")
    return value.split("\n")[0] if value else None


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


class DebianPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        with concurrent.futures.ThreadPoolExecutor() as pool:
            outputs = dict(zip(BUILDS, pool.map(build, BUILDS.values())))
        cls.output = outputs["first"]
        cls.results = {
            name: os.path.dirname(settings["folder"]) for name, settings in BUILDS.items()
        }
        cls.first = cls.results["first"]
        cls.debs = {name: os.path.join(cls.first, name) for name in DEBS}
        # Every package unpacked into one tree, as if all were installed.
        cls.root = os.path.join(WORK_DIR, "root")
        for deb in cls.debs.values():
            result = run("dpkg-deb", "-x", deb, cls.root, text=True)
            if result.returncode != 0:
                raise AssertionError(f"dpkg-deb -x {deb}: {result.stderr}")

    def test_the_build_makes_the_packages_and_the_source(self):
        made = sorted(n for n in os.listdir(self.first) if os.path.isfile(os.path.join(self.first, n)))
        expected = DEBS + SOURCE + [CHANGES, f"plane_{VERSION}_{ARCH}.buildinfo"]
        self.assertEqual(made, sorted(expected))

    def test_the_build_runs_the_tests(self):
        self.assertRegex(self.output, r"\n100% tests passed, 0 tests failed out of [1-9]")

    def test_control_fields(self):
        for deb, name, expected in CONTROL:
            with self.subTest(deb=deb, field=name):
                self.assertEqual(field(self.debs[deb], name), expected)

    def test_the_program_depends_on_the_libraries_it_links(self):
        depends = field(self.debs[PROGRAM_DEB], "Depends") or ""
        self.assertRegex(depends, r"^libc6 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\)$")

    def test_file_lists(self):
        for deb, expected in FILES.items():
            with self.subTest(deb=deb):
                listing = run("dpkg-deb", "--contents", self.debs[deb], text=True)
                self.assertEqual(listing.returncode, 0, listing.stderr)
                files = [
                    line.split()[5]
                    for line in listing.stdout.splitlines()
                    if not line.startswith("d")
                ]
                self.assertEqual(sorted(files), sorted(expected))

    def test_the_source_is_the_tree_alone(self):
        listing = run("tar", "-tJf", os.path.join(self.first, SOURCE[1]), text=True)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files = sorted(n.split("/", 1)[1] for n in listing.stdout.splitlines() if not n.endswith("/"))
        # dpkg-source leaves out version control's own files.
        tree = [n for n in tree_files(SOURCE_DIR) if os.path.basename(n) != ".gitignore"]
        self.assertEqual(files, tree)

    def test_pkg_config_names_the_system_prefix(self):
        # As pkg-config knows the system's, so that it adds no -I for
        # /usr/include.
        with open(os.path.join(self.root, "usr/share/pkgconfig/plane.pc"), encoding="utf-8") as f:
            pc = f.read().splitlines()
        self.assertIn("prefix=/usr", pc)
        self.assertIn("Cflags: -I${includedir}", pc)

    def test_the_packaged_program_runs(self):
        point = os.path.join(self.root, "usr/bin/point")
        # Linked dynamically, so that updates of the C and C++ libraries reach
        # it.
        dynamic = run("readelf", "--dynamic", point, text=True)
        self.assertIn("Shared library: [libstdc++.so.6]", dynamic.stdout)
        result = run(point, input=b"3 4\n", timeout=10)
        self.assertEqual((result.stdout, result.stderr, result.returncode), (b"X: Y: ", b"", 0))

    def test_the_packaged_program_is_hardened(self):
        point = os.path.join(self.root, "usr/bin/point")
        result = run("hardening-check", *hardening_check_options(os.path.join(WORK_DIR, "hardening")), point, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for feature in ["Position Independent Executable", "Stack protected",
                        "Read-only relocations", "Immediate binding"]:
            with self.subTest(feature):
                self.assertIn(f" {feature}: yes\n", result.stdout)

    def test_lintian_finds_nothing(self):
        result = run("lintian", "--pedantic", "-I", os.path.join(self.first, CHANGES), text=True)
        remarks = [line for line in result.stderr.splitlines() if line != LINTIAN_AS_ROOT]
        findings = [line for line in result.stdout.splitlines() if not NEWER_STANDARDS.match(line)]
        self.assertEqual((findings, remarks, result.returncode), ([], [], 0), result.stdout)

    def test_the_autopkgtests_pass_on_the_packages(self):
        # The installed packages stand in the unpacked tree: the program on
        # PATH, CMake's packages under its prefix, pkg-config's files under
        # its sysroot.
        source = BUILDS["first"]["folder"]
        usr = os.path.join(self.root, "usr")
        environment = dict(
            os.environ,
            PATH=os.path.join(usr, "bin") + os.pathsep + os.environ["PATH"],
            CMAKE_PREFIX_PATH=usr,
            PKG_CONFIG_LIBDIR=os.path.join(usr, "share/pkgconfig"),
            PKG_CONFIG_SYSROOT_DIR=self.root,
        )
        tests = autopkgtests(os.path.join(source, "debian/tests/control"))
        self.assertEqual(sorted(name for name, _ in tests), ["consumer", "program"])
        for name, restrictions in tests:
            with self.subTest(name):
                scratch = os.path.join(WORK_DIR, "autopkgtest", name)
                os.makedirs(scratch)
                environment["AUTOPKGTEST_TMP"] = scratch
                result = run(os.path.join(source, "debian/tests", name), cwd=source,
                             env=environment, text=True, timeout=120)
                # As autopkgtest judges it: a failure is a non-zero status, or
                # anything on standard error unless the test allows it.
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                if "allow-stderr" not in restrictions:
                    self.assertEqual(result.stderr, "")

    def test_builds_in_two_folders_are_identical(self):
        second = self.results["second"]
        for name in DEBS + SOURCE:
            with self.subTest(name):
                with open(os.path.join(self.first, name), "rb") as f:
                    first_bytes = f.read()
                with open(os.path.join(second, name), "rb") as f:
                    second_bytes = f.read()
                print(f"{name}: {hashlib.sha256(first_bytes).hexdigest()}")
                self.assertTrue(first_bytes == second_bytes,
                                f"{name} differs between {self.first} and {second}")


if __name__ == "__main__":
    for tool in ["dpkg-buildpackage", "dh", "lintian", "hardening-check", "readelf"]:
        if shutil.which(tool) is None:
            sys.exit(f"debian_test: {tool} is missing (tools/install-deps.sh installs it)")
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
