#!/usr/bin/env python3
"""Builds the Debian packages as Debian builds them: the release's source
archive, made from a copy of the tree committed and signed with a key made
for the test, served on 127.0.0.1, is found, downloaded and verified by
uscan as debian/watch says, then built by dpkg-source and dpkg-buildpackage,
twice, in two folders of other names; and again at a binNMU's and at a
backport's version. Checks them as Debian does: their names, the control
fields debian/control gives them, their contents, lintian's verdict, the
program they carry, its hardening, and the autopkgtests, run against the
packages' contents; and that uscan refuses a changed archive and one
signed by another key. Nothing is installed.

Settings: version, the project's.
"""

import concurrent.futures
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile

import pytest

import dialogue
from members import members
from source_tree import commit, export, tree_files

ARCH = subprocess.run(
    ["dpkg", "--print-architecture"], check=True, capture_output=True, text=True
).stdout.strip()
TOOLS = ["dpkg-buildpackage", "dh", "lintian", "hardening-check", "readelf", "uscan", "dch", "gpg",
         "mmdebstrap"]
# Where debian/watch looks for releases: the project's placeholder address.
RELEASES = "https://example.org/plane/releases/"
PACKAGER = {"DEBFULLNAME": "plane test", "DEBEMAIL": "test@example.org"}
# The fields of a binary paragraph of debian/control that the package
# carries as they are written there, where it has them (Description: its
# first line).
COPIED_FIELDS = ["Package", "Section", "Priority", "Multi-Arch", "Description"]

# Each package's files as dpkg lists them: what the install gives it and
# what debhelper adds, from the one list of them.
FILES = {package: [f"./usr/{path}" for path in members(package) + members(f"{package}-debhelper")]
         for package in ("plane", "libplane-dev")}

# What lintian writes to its error stream whenever it runs as root, as the
# test run in CI does: a remark on how it was started, not on a package.
LINTIAN_AS_ROOT = "running with root privileges is not recommended!"


# What lintian may say, each for a reason that docs/debian.md gives: an
# older lintian of a package that follows a newer Debian policy than it
# knows (Debian 12's knows 4.6.2, and the package follows Debian 13's); of
# a first upload that closes no ITP bug, which only Debian's bug tracker
# can give; and of the watch file that this test points at its own server.
ACCEPTED_TAGS = [re.compile(tag) for tag in [
    r"W: plane source: newer-standards-version \S+ \(current is \S+\)$",
    r"W: (plane|libplane-dev): initial-upload-closes-no-bugs \S+$",
    r"I: plane source: debian-watch-uses-insecure-uri http://127\.0\.0\.1:[0-9]+/\S* \S+$",
]]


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


def clean_environment(**settings):
    """The environment a build gets: none of the caller's Debian, make or
    CMake settings."""
    environment = {
        name: value for name, value in os.environ.items()
        if not name.startswith(("DEB_", "DH_", "MAKE", "CMAKE_", "CTEST_"))
    }
    environment.update(LC_ALL="C.UTF-8", **settings)
    return environment


def unpack(step, orig, packaging, folder):
    """The source archive `orig` (and its signature) unpacked in `folder`,
    beside it, with the Debian packaging `packaging` (a debian/ folder)
    added, as a packager starts; returns the unpacked tree."""
    os.makedirs(folder, exist_ok=True)
    name = os.path.basename(orig)
    # With its signature, which the source package carries.
    for file in (name, name + ".asc"):
        if not os.path.exists(os.path.join(folder, file)):
            shutil.copyfile(os.path.join(os.path.dirname(orig), file), os.path.join(folder, file))
    step(["tar", "-xzf", name], cwd=folder)
    (tree,) = [d for d in os.listdir(folder) if os.path.isdir(os.path.join(folder, d))]
    tree = os.path.join(folder, tree)
    shutil.copytree(packaging, os.path.join(tree, "debian"), symlinks=True)
    return tree


def build(step, tree, umask, tz, options=(), change=None):
    """dpkg-buildpackage -us -uc (and `options`) in the unpacked tree
    `tree`, with `change` of debian/changelog first (dch's options) if any;
    run by `step` (the harness's runner of what must succeed). Returns its
    output."""
    environment = clean_environment(TZ=tz, **PACKAGER)
    if change:
        step(["dch", *change], cwd=tree, env=environment)
    jobs = max(1, len(os.sched_getaffinity(0)) // 4)
    with_umask = f"umask {umask:03o} && exec \"$@\""
    return step(["sh", "-c", with_umask, "sh", "dpkg-buildpackage", "-us", "-uc", f"-j{jobs}",
                 *options], cwd=tree, env=environment).stdout


class Upstream:
    """The release as its maintainers publish it: a copy of the tree, its
    debian/watch pointed at a folder served on 127.0.0.1 and its
    debian/upstream/signing-key.asc holding a key made for the test,
    committed; the source archive of that commit, signed with the key, in
    good/, among files of the names of the release's others; in changed/,
    that archive with a byte changed and the same signature. stop() ends
    the server."""

    def __init__(self, step, source_dir, work_dir, keys):
        self.step = step
        self.env = dict(os.environ, GNUPGHOME=keys)
        for user in ("release@example.org", "another@example.org"):
            step(["gpg", "--batch", "--passphrase", "", "--quick-gen-key",
                  f"plane test <{user}>", "ed25519", "sign", "never"], env=self.env)
        served = os.path.join(work_dir, "served")
        for folder in ("good", "changed"):
            os.makedirs(os.path.join(served, folder))
        self.server = subprocess.Popen(
            [sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1", "0",
             "--directory", served], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        port = re.search(r" port (\d+) ", self.server.stdout.readline()).group(1)
        self.url = f"http://127.0.0.1:{port}/"

        self.tree = os.path.join(work_dir, "upstream")
        export(source_dir, self.tree)
        self.watch(self.tree, "good")
        self.key(self.tree, "release@example.org")
        commit(step, self.tree)
        archive = step([os.path.join(self.tree, "tools", "source-archive.sh"),
                        os.path.join(served, "good")]).stdout.strip()
        self.name = os.path.basename(archive)
        step(["gpg", "--batch", "--armor", "--local-user", "release@example.org",
              "--detach-sign", archive], env=self.env)
        self.archive = archive
        # The rest of a release folder, which debian/watch must pass over.
        version = self.name[len("plane-"):-len(".tar.gz")]
        for other in (f"plane-{version}-linux-{ARCH}.tar.gz", f"plane-{version}-win32.zip",
                      f"plane-{version}.buildinfo", "point.exe.sig", "SHA256SUMS", "SHA256SUMS.asc"):
            with open(os.path.join(served, "good", other), "w", encoding="utf-8") as f:
                f.write("not the source archive\n")
        changed = os.path.join(served, "changed", self.name)
        data = bytearray(read(archive))
        data[len(data) // 2] ^= 0x01
        with open(changed, "wb") as f:
            f.write(data)
        shutil.copyfile(archive + ".asc", changed + ".asc")

    def watch(self, tree, folder):
        """Points the tree's debian/watch at a folder served here."""
        path = os.path.join(tree, "debian", "watch")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert RELEASES in text
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(RELEASES, f"{self.url}{folder}/"))

    def key(self, tree, user):
        """Puts the public key of `user` in the tree's signing-key file."""
        key = self.step(["gpg", "--armor", "--export-options", "export-minimal", "--export", user],
                        env=self.env).stdout
        with open(os.path.join(tree, "debian", "upstream", "signing-key.asc"), "w",
                  encoding="utf-8") as f:
            f.write(key)

    def uscan(self, tree, destination):
        """uscan, as a packager runs it to fetch the release the packaging
        is at, into `destination`."""
        os.makedirs(destination, exist_ok=True)
        return try_run("uscan", "--no-conf", "--download-current-version",
                       f"--destdir={destination}", cwd=tree, text=True,
                       env=dict(os.environ, HOME=destination))

    def stop(self):
        self.server.terminate()
        self.server.wait(timeout=10)


def read(path):
    with open(path, "rb") as f:
        return f.read()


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
    """The packages of the builds, the first one's unpacked into one tree
    as if all were installed."""

    def __init__(self, step, upstream, work_dir, version):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        if missing:
            pytest.fail(f"{', '.join(missing)} missing (tools/install-deps.sh installs them)",
                        pytrace=False)
        self.step, self.upstream, self.work_dir = step, upstream, work_dir
        self.debian_version = step(["dpkg-parsechangelog", "-S", "Version"],
                                   cwd=upstream.tree).stdout.strip()
        self.version = self.debian_version
        self.debs = {"plane": f"plane_{self.version}_{ARCH}.deb",
                     "plane-dbgsym": f"plane-dbgsym_{self.version}_{ARCH}.deb",
                     "libplane-dev": f"libplane-dev_{self.version}_all.deb"}
        self.orig = f"plane_{version}.orig.tar.gz"
        self.source = [f"plane_{self.version}.dsc", f"plane_{self.version}.debian.tar.xz"]
        self.changes = f"plane_{self.version}_{ARCH}.changes"
        self.first = os.path.join(work_dir, "first")
        self.second = os.path.join(work_dir, "second", "of-another-name")
        # As a packager starts: uscan fetches the release and checks its
        # signature, dpkg-source makes the source package of it.
        self.fetched = upstream.uscan(upstream.tree, self.first)
        assert self.fetched.returncode == 0, self.fetched.stdout + self.fetched.stderr
        orig = self.path(self.orig)
        packaging = os.path.join(upstream.tree, "debian")
        unpacked = os.path.basename(unpack(step, orig, packaging, self.first))
        step(["dpkg-source", "-b", unpacked], cwd=self.first)
        self.made_by_dpkg_source = sorted(n for n in os.listdir(self.first) if n.endswith(
            (".dsc", ".debian.tar.xz")))
        self.tree = os.path.join(self.first, unpacked)
        # The builds: where, with which umask and time zone, at which
        # Debian version and with which of dpkg-buildpackage's options.
        self.builds = {
            "first": (self.first, 0o022, "UTC", (), None),
            "second": (self.second, 0o077, "XYZ-14", (), None),
            "binNMU": (os.path.join(work_dir, "binnmu"), 0o022, "UTC", ("-b",),
                       ["--bin-nmu", "Rebuilt against newer libraries."]),
            "backport": (os.path.join(work_dir, "backport"), 0o022, "UTC", ("-b",),
                         ["--bpo", "Rebuilt for backports."]),
        }
        trees = {name: self.tree if folder == self.first else unpack(step, orig, packaging, folder)
                 for name, (folder, *_) in self.builds.items()}
        with concurrent.futures.ThreadPoolExecutor() as pool:
            outputs = dict(zip(self.builds, pool.map(
                lambda name: build(step, trees[name], *self.builds[name][1:]), self.builds)))
        self.outputs = outputs
        self.output = outputs["first"]
        self.root = os.path.join(work_dir, "root")
        for deb in self.debs.values():
            step(["dpkg-deb", "-x", self.path(deb), self.root])

    def path(self, name):
        return os.path.join(self.first, name)

    def field(self, package, name, deb=None):
        """The value of a control field of `package` (its first line), or
        None if absent."""
        value = self.step(["dpkg-deb", "--field", deb or self.path(self.debs[package]), name]).stdout
        value = value.rstrip("\n")
        return value.split("\n")[0] if value else None


@pytest.fixture(scope="module")
def upstream(run, source_dir, work_dir):
    # The keys live outside the tree and its build, for the test alone,
    # where gpg's sockets have a short enough path.
    keys = tempfile.mkdtemp(prefix="plane-debian-keys.")
    os.chmod(keys, 0o700)
    made = None
    try:
        made = Upstream(run, source_dir, work_dir, keys)
        yield made
    finally:
        if made:
            made.stop()
        shutil.rmtree(keys, ignore_errors=True)


@pytest.fixture(scope="module")
def packages(run, upstream, work_dir, setting):
    return Packages(run, upstream, work_dir, setting("version"))


def test_uscan_fetches_the_release_and_checks_its_signature(packages, upstream):
    said = packages.fetched.stdout + packages.fetched.stderr
    print(said)
    assert "Good signature" in said, said
    assert read(packages.path(packages.orig)) == read(upstream.archive)


def test_the_source_archive_holds_the_tree(upstream, source_dir):
    with tarfile.open(upstream.archive) as archive:
        names = sorted(m.name.split("/", 1)[1] for m in archive.getmembers() if m.isfile())
    # Debian's own source package holds the packaging.
    assert names == [n for n in tree_files(source_dir) if not n.startswith("debian/")]


def test_the_build_makes_the_packages_and_the_source(packages):
    assert packages.made_by_dpkg_source == sorted(packages.source)
    fetched = {packages.upstream.name, packages.upstream.name + ".asc", packages.orig,
               packages.orig + ".asc"}
    made = sorted(n for n in os.listdir(packages.first) if os.path.isfile(packages.path(n))
                  and n not in fetched)
    expected = [*packages.debs.values(), *packages.source, packages.changes,
                f"plane_{packages.version}_{ARCH}.buildinfo"]
    assert made == sorted(expected)


def test_the_debian_source_holds_debian_alone(packages, source_dir):
    listing = try_run("tar", "-tJf", packages.path(packages.source[1]), text=True)
    assert listing.returncode == 0, listing.stderr
    files = sorted(n for n in listing.stdout.splitlines() if not n.endswith("/"))
    assert files == [n for n in tree_files(source_dir) if n.startswith("debian/")]


# A release uscan must refuse: how the tree that fetches it differs from
# the packaging's, and what uscan's verifier says.
@pytest.mark.parametrize("served, signer, said", [
    pytest.param("changed", "release@example.org", "BAD signature", id="a changed archive"),
    pytest.param("good", "another@example.org", "No public key", id="signed by another key"),
])
def test_uscan_refuses(upstream, work_dir, served, signer, said):
    tree = os.path.join(work_dir, "refused", served, "tree")
    shutil.copytree(upstream.tree, tree, symlinks=True)
    watch = os.path.join(tree, "debian", "watch")
    with open(watch, encoding="utf-8") as f:
        text = f.read()
    with open(watch, "w", encoding="utf-8") as f:
        f.write(text.replace(f"{upstream.url}good/", f"{upstream.url}{served}/"))
    upstream.key(tree, signer)
    destination = os.path.join(work_dir, "refused", served, "fetched")
    result = upstream.uscan(tree, destination)
    print(result.stdout + result.stderr)
    assert result.returncode != 0, result.stdout
    assert said in result.stdout + result.stderr
    # Nothing a build would take: no orig archive, no unpacked source.
    assert [n for n in os.listdir(destination) if ".orig." in n or not n.startswith("plane-")] == []


@pytest.mark.parametrize("build", ["first", "binNMU", "backport"])
def test_the_build_runs_the_tests(packages, build):
    assert re.search(r"\n100% tests passed, 0 tests failed out of [1-9]", packages.outputs[build])


def os_release(field):
    """A field of this machine's /etc/os-release, as its shell reads it."""
    return subprocess.run(["sh", "-c", f". /etc/os-release && echo ${field}"],
                          capture_output=True, text=True, check=True).stdout.strip()


def test_the_source_package_builds_in_a_root_of_its_build_depends(packages):
    # As Debian's build daemons build it: the source package unpacked in a
    # fresh root of this release that holds build-essential and the
    # Build-Depends alone (mmdebstrap's buildd variant, then apt-get
    # build-dep), built with its tests by a user who is not root.
    if os.geteuid() != 0:
        pytest.skip("making a root with mmdebstrap takes root here (its unshare mode needs "
                    "this user's subordinate ids set up)")
    folder = os.path.join(packages.work_dir, "buildd")
    os.makedirs(folder)
    dsc = packages.source[0]
    hooks = [
        'mkdir -p "$1/build"',
        # uscan's orig archive is a link to the release's.
        *(f'cp -L {shlex.quote(packages.path(name))} "$1/build"'
          for name in [dsc, packages.source[1], packages.orig, packages.orig + ".asc"]),
        'chroot "$1" sh -c "cd /build && dpkg-source -x ' + dsc + ' plane"',
        'chroot "$1" apt-get -y --no-install-recommends build-dep /build/plane',
        'chroot "$1" useradd --create-home builder',
        'chroot "$1" chown -R builder /build',
        'chroot "$1" runuser -u builder -- sh -c "cd /build/plane && dpkg-buildpackage -us -uc -b"'
        ' >"$1/build/log" 2>&1 || echo "dpkg-buildpackage failed" >>"$1/build/log"',
        f"copy-out /build/log {folder}",
        *(f"copy-out /build/{deb} {folder}" for deb in packages.debs.values()),
    ]
    made = try_run("mmdebstrap", "--variant=buildd", "--include=ca-certificates,passwd",
                   *(f"--customize-hook={hook}" for hook in hooks), os_release("VERSION_CODENAME"),
                   "/dev/null",
                   text=True, timeout=900, env=clean_environment())
    assert made.returncode == 0, made.stdout + made.stderr
    log = read(os.path.join(folder, "log")).decode()
    assert re.search(r"\n100% tests passed, 0 tests failed out of [1-9]", log), log[-4000:]
    print(log[log.index("100% tests passed"):].splitlines()[0])


# The Debian version a build of another Debian revision gives its program,
# {} being the packaging's.
@pytest.mark.parametrize("build, version", [
    pytest.param("binNMU", "{}+b1", id="a binNMU"),
    pytest.param("backport", "{}~bpo{}+1", id="a backport"),
])
def test_a_build_at_another_debian_version(packages, build, version):
    folder = packages.builds[build][0]
    (deb,) = [n for n in os.listdir(folder) if n.startswith("plane_") and n.endswith(".deb")]
    release = os_release("VERSION_ID").split(".")[0]
    assert packages.field("plane", "Version", os.path.join(folder, deb)) == \
        version.format(packages.debian_version, release)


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


@pytest.mark.parametrize("package", ["plane", "libplane-dev"])
def test_the_documents_links_lead_to_them(packages, source_dir, package):
    # Left uncompressed, README's links reach the documents beside it.
    result = try_run("cmake", f"-DFOLDER={os.path.join(packages.root, 'usr/share/doc', package)}",
                     "-P", os.path.join(source_dir, "package", "documents_test.cmake"), text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def test_pkg_config_names_the_system_prefix(packages):
    # As pkg-config knows the system's, so that it adds no -I for
    # /usr/include.
    with open(os.path.join(packages.root, "usr/share/pkgconfig/plane.pc"), encoding="utf-8") as f:
        pc = f.read().splitlines()
    assert "prefix=/usr" in pc
    assert "Cflags: -I${includedir}/plane" in pc


def test_the_packaged_program_runs(packages):
    point = os.path.join(packages.root, "usr/bin/point")
    # Linked dynamically, so that updates of the C and C++ libraries reach
    # it.
    dynamic = try_run("readelf", "--dynamic", point, text=True)
    assert "Shared library: [libstdc++.so.6]" in dynamic.stdout
    result = try_run(point, input=b"3 4\n", timeout=10)
    assert (result.stdout, result.stderr, result.returncode) == (b"".join(dialogue.prompts()), b"", 0)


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


def test_lintian_finds_nothing_unexplained(packages):
    result = try_run("lintian", "--pedantic", "-I", packages.path(packages.changes), text=True)
    remarks = [line for line in result.stderr.splitlines() if line != LINTIAN_AS_ROOT]
    findings = [line for line in result.stdout.splitlines()
                if not any(tag.match(line) for tag in ACCEPTED_TAGS)]
    assert (findings, remarks, result.returncode) == ([], [], 0), result.stdout


def test_the_autopkgtests_are_the_program_and_the_consumer(packages):
    tests = autopkgtests(os.path.join(packages.tree, "debian/tests/control"))
    assert sorted(name for name, _ in tests) == ["consumer", "program"]


@pytest.mark.parametrize("name", ["consumer", "program"])
def test_the_autopkgtest_passes_on_the_packages(packages, name):
    # The installed packages stand in the unpacked tree: the program on
    # PATH, CMake's packages under its prefix, pkg-config's files under its
    # sysroot, its include folder where the compiler's own would be.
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
        CPLUS_INCLUDE_PATH=os.path.join(usr, "include"),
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
        first_bytes = read(os.path.join(packages.first, name))
        second_bytes = read(os.path.join(packages.second, name))
        print(f"{name}: {hashlib.sha256(first_bytes).hexdigest()}")
        if first_bytes != second_bytes:
            differ.append(name)
    assert differ == [], f"differ between {packages.first} and {packages.second}"
