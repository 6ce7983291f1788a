"""The Debian package that cpack builds: lintian --pedantic has nothing to say about it; its
fields (name, the program's own version, the maintainer the build was given, a dependency on
the package of every library the programs link, a short and a long description); its contents
(the two programs, their manual pages, the copyright file with the licence and the change log,
owned by root, nothing else); and, as root, installing it into a scratch root, both manual
pages shown from there, and removing it again without a trace. A machine without dpkg-deb
skips the test (status 77).

    test_debian_package.py CPACK BUILD-FOLDER BUILT-PROGRAM
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from package_checks import (COPYRIGHT, EXECUTABLES, INSTALLED_FILES, MANUALS, PROGRAM, check,
                            check_copyright, check_manual_page, files_under, require,
                            run_checks, version_of)

if len(sys.argv) != 4:
    sys.exit("usage: %s CPACK BUILD-FOLDER BUILT-PROGRAM" % sys.argv[0])
CPACK, BUILD, BUILT_PROGRAM = sys.argv[1:]

if not shutil.which("dpkg-deb"):
    print("skipped: no dpkg-deb on this machine")
    sys.exit(77)

PACKAGE_PREFIX = "usr"
SHORT_DESCRIPTION = "records of a small video club on an 80x25 console"


def run(*command, **options):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=240, **options)
    check(result.returncode == 0, "%s failed (%d):\n%s%s"
          % (" ".join(command), result.returncode, result.stdout, result.stderr))
    return result.stdout


def field(deb, name):
    return run("dpkg-deb", "-f", deb, name).rstrip("\n")


def linked_libraries(program):
    """{name: path} of the shared libraries a program names (its NEEDED entries), where the
    dynamic linker finds them."""
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                        run("readelf", "-d", program))
    listed = run("ldd", program)
    found = dict(re.findall(r"^\s*(\S+) => (/\S+) \(0x", listed, re.MULTILINE))
    # The dynamic linker itself stands by its path alone.
    found.update((os.path.basename(path), path)
                 for path in re.findall(r"^\s*(/\S+) \(0x", listed, re.MULTILINE))
    missing = [name for name in needed if name not in found]
    check(not missing, "the linker does not find %s for %s" % (missing, program))
    return {name: found[name] for name in needed}


def owning_package(path):
    """The installed package that holds a library file."""
    candidates = []
    for variant in (path, os.path.realpath(path)):
        candidates.append(variant)
        # With /lib merged into /usr/lib, the package may name either path.
        candidates.append(variant[len("/usr"):] if variant.startswith("/usr/")
                          else "/usr" + variant)
    for candidate in candidates:
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":", 1)[0].split(",")[0].strip()
    raise AssertionError("no installed package holds %s (looked for %s)" % (path, candidates))


def dependencies(depends):
    """{package: (relation, version) or None} of a Depends field without alternatives."""
    result = {}
    for clause in depends.split(",") if depends.strip() else []:
        match = re.fullmatch(r"\s*([a-z0-9.+-]+)(?::[a-z0-9]+)?\s*(?:\((\S+)\s+([^)]+)\))?\s*",
                             clause)
        check(match, "a Depends clause that is not one package: %r" % clause)
        name, relation, version = match.groups()
        result[name] = (relation, version) if relation else None
    return result


def check_fields(deb, version, unpacked):
    check(field(deb, "Package") == "videoklub", "Package: %r" % field(deb, "Package"))
    check(field(deb, "Version") == version, "Version %r, the program says %r"
          % (field(deb, "Version"), version))
    check(re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", field(deb, "Maintainer")),
          "Maintainer: %r" % field(deb, "Maintainer"))
    check(field(deb, "Maintainer") == configured_maintainer(),
          "Maintainer: %r, the build was given %r" % (field(deb, "Maintainer"),
                                                      configured_maintainer()))
    architecture = run("dpkg", "--print-architecture").strip()
    check(field(deb, "Architecture") == architecture, "Architecture: %r"
          % field(deb, "Architecture"))

    description = field(deb, "Description").split("\n")
    check(description[0] == SHORT_DESCRIPTION, "the short description is %r" % description[0])
    check(len(description) >= 4 and all(line.startswith(" ") for line in description[1:]),
          "the long description is %r" % description[1:])
    check(all(len(line) <= 80 for line in description), "description lines over 80 columns")

    # Every library the packaged programs link comes from a package the package depends on,
    # in a version this machine has.
    depends = dependencies(field(deb, "Depends"))
    for program in EXECUTABLES:
        linked = linked_libraries(os.path.join(unpacked, PACKAGE_PREFIX, program))
        for library, path in linked.items():
            package = owning_package(path)
            check(package in depends, "%s links %s of %s, which Depends %s leaves out"
                  % (program, library, package, sorted(depends)))
    for package, constraint in depends.items():
        installed = run("dpkg-query", "-W", "-f", "${Version}", package)
        if constraint:
            relation, wanted = constraint
            check(subprocess.run(["dpkg", "--compare-versions", installed, relation,
                                  wanted]).returncode == 0,
                  "this machine's %s %s is not %s %s" % (package, installed, relation, wanted))


def configured_maintainer():
    """The maintainer the build folder was configured with (VIDEOKLUB_MAINTAINER)."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("VIDEOKLUB_MAINTAINER:"):
                return line.split("=", 1)[1].rstrip("\n")
    raise AssertionError("the build folder has no VIDEOKLUB_MAINTAINER")


def check_lintian(deb):
    """lintian, its pedantic tags included, reports nothing: no error, no warning, no note."""
    result = subprocess.run([require("lintian"), "--pedantic", "--info", deb],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=240)
    check(result.returncode == 0 and result.stdout == "",
          "lintian --pedantic --info (status %d):\n%s%s"
          % (result.returncode, result.stdout, result.stderr))


def check_contents(deb):
    """The listing: the three files under /usr with their modes, everything owned by root."""
    listing = run("dpkg-deb", "-c", deb).splitlines()
    files = {}
    for line in listing:
        mode, owner, _size, _day, _time, path = line.split(None, 5)
        check(owner == "root/root", "%s is owned by %s" % (path, owner))
        if mode.startswith("d"):
            check(mode == "drwxr-xr-x", "the folder %s has mode %s" % (path, mode))
        else:
            files[path] = mode
    wanted = {"./%s/%s" % (PACKAGE_PREFIX, name): ("-rwxr-xr-x" if name in EXECUTABLES
                                                   else "-rw-r--r--")
              for name in INSTALLED_FILES}
    check(files == wanted, "the package holds %s, wanted %s" % (files, wanted))


def check_install_and_removal(deb, version):
    """dpkg installs the package into a scratch root and removes it again; the machine's own
    package database is not touched."""
    if os.geteuid() != 0:
        print("note: not root, so the package is not installed into a scratch root")
        return
    root = tempfile.mkdtemp(prefix="videoklub-dpkg-root-")
    try:
        admin = os.path.join(root, "var", "lib", "dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        # The scratch root has no libraries, so the dependencies (checked above against this
        # machine) are not asked of it; every path is kept whatever this machine's dpkg
        # excludes.
        dpkg = ["dpkg", "--root=" + root, "--log=/dev/null"]
        run(*dpkg, "--force-depends", "--path-include=*", "--install", deb)
        status = run("dpkg-query", "--admindir=" + admin, "-W", "-f", "${Status} ${Version}",
                     "videoklub")
        check(status == "install ok installed " + version, "after installing: %r" % status)
        installed = files_under(os.path.join(root, PACKAGE_PREFIX))
        check(installed == INSTALLED_FILES, "dpkg installed %s" % sorted(installed))
        check(version_of(os.path.join(root, PACKAGE_PREFIX, PROGRAM)) == version,
              "the program dpkg installed reports another version")
        for manual in MANUALS:
            check_manual_page(os.path.join(root, PACKAGE_PREFIX, manual), version, manual)

        run(*dpkg, "--purge", "videoklub")
        left = sorted(os.listdir(root))
        check(left == ["var"], "after removing, the scratch root holds %s" % left)
        gone = subprocess.run(["dpkg-query", "--admindir=" + admin, "-W", "videoklub"],
                              capture_output=True, text=True)
        check(gone.returncode != 0, "dpkg still knows videoklub: %r" % gone.stdout)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def test_the_debian_package():
    output = tempfile.mkdtemp(prefix="videoklub-package-")
    try:
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
            "-B", output)
        debs = [name for name in os.listdir(output) if name.endswith(".deb")]
        check(len(debs) == 1, "cpack made %s" % debs)
        deb = os.path.join(output, debs[0])
        version = version_of(BUILT_PROGRAM)
        check(debs[0] == "videoklub_%s_%s.deb" % (version, field(deb, "Architecture")),
              "the package file is named %s" % debs[0])

        check_contents(deb)
        unpacked = os.path.join(output, "unpacked")
        run("dpkg-deb", "-x", deb, unpacked)
        check_fields(deb, version, unpacked)
        check_lintian(deb)
        for manual in MANUALS:
            check_manual_page(os.path.join(unpacked, PACKAGE_PREFIX, manual), version, manual)
        check_copyright(os.path.join(unpacked, PACKAGE_PREFIX, COPYRIGHT))
        check_install_and_removal(deb, version)
    finally:
        shutil.rmtree(output, ignore_errors=True)


run_checks(test_the_debian_package)
