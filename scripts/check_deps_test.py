#!/usr/bin/env python3
"""Tests of check_deps.py: its rules on a made-up package database, then the real checker on a small
CMake project configured on this machine (after scripts/install-deps.sh has run)."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_deps  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_deps.py")
LIB = "/usr/lib/x86_64-linux-gnu"


def pkg(name, depends="", pre="", provides="", essential=False, status="install ok installed"):
    """One line of the checker's dpkg-query -W output."""
    return "\t".join([name, status, "yes" if essential else "no", "optional", depends, pre, provides])


# The made-up machine: its installed packages (dpkg-query -W), who owns what (dpkg-query -S, with
# files of merged folders registered under /bin and /lib as Debian does), its symbolic links and the
# files that exist.
INSTALLED = "\n".join([
    pkg("coreutils", essential=True),
    pkg("libsdl2-dev", depends="libsdl2-2.0-0 (= 2.26.5+dfsg-1), libpulse-dev | libsndio-dev, libegl1"),
    pkg("libsdl2-2.0-0"),
    pkg("libsndio-dev"),
    pkg("libegl1", depends="libegl-vendor"),
    pkg("libegl-mesa0", provides="libegl-vendor (= 1.0)"),
    pkg("libbox2d-dev", depends="libbox2d2 (= 2.4.1-3)"),
    pkg("libbox2d2"),
    pkg("python3", depends="python3-minimal (= 3.11.2-1+b1)"),
    pkg("python3-minimal", pre="python3.11-minimal (>= 3.11.2-1~)"),
    pkg("python3.11-minimal"),
    pkg("g++", depends="g++-12 (>= 12.2.0-1~), gcc"),
    pkg("g++-12"),
    pkg("gcc"),
    pkg("liblua5.4-dev"),
    pkg("fonts-dejavu-core"),
    pkg("love", depends="fonts-dejavu-core"),
    pkg("libold-dev", status="deinstall ok config-files"),
    pkg("iproute2"),
])
OWNERS = """\
coreutils: /bin/uname
iproute2: /bin/ip
libsdl2-dev:amd64: /usr/lib/x86_64-linux-gnu/cmake/SDL2/sdl2-config.cmake
libsdl2-2.0-0:amd64: /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0
libsndio-dev:amd64: /usr/include/sndio.h
libegl-mesa0:amd64: /usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0
libbox2d-dev:amd64: /usr/lib/x86_64-linux-gnu/cmake/box2d/box2dConfig.cmake
libbox2d-dev:amd64: /usr/lib/x86_64-linux-gnu/libbox2d.so
libbox2d2:amd64: /usr/lib/x86_64-linux-gnu/libbox2d.so.2.4.1
libbox2d-dev:amd64, libsdl2-dev:amd64, liblua5.4-dev:amd64: /usr/include
python3-minimal: /usr/bin/python3
python3.11-minimal: /usr/bin/python3.11
g++: /usr/bin/g++
g++-12: /usr/bin/g++-12
liblua5.4-dev:amd64: /usr/include/lua5.4
fonts-dejavu-core: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
diversion by dash from: /bin/sh
"""
LINKS = {
    "/usr/bin/c++": "/etc/alternatives/c++",
    "/etc/alternatives/c++": "/usr/bin/g++",
    "/usr/bin/g++": "g++-12",
    "/usr/bin/python3": "python3.11",
    f"{LIB}/libbox2d.so": "libbox2d.so.2.4.1",
}
FILES = set(LINKS) | {
    "/bin/uname", "/usr/bin/uname", "/bin/ip", "/usr/bin/ip", f"{LIB}/cmake/SDL2/sdl2-config.cmake", f"{LIB}/libSDL2-2.0.so.0",
    "/usr/include/sndio.h", f"{LIB}/libEGL_mesa.so.0", f"{LIB}/cmake/box2d/box2dConfig.cmake",
    f"{LIB}/libbox2d.so.2.4.1", "/usr/include", "/usr/bin/python3.11", "/usr/bin/g++-12",
    "/usr/include/lua5.4", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", "/root/.pyenv/shims/python3", "/usr/local/include/zip.h", "/opt/tools/lib/libcustom.so",
}


class FakeSystem:
    def installed(self):
        return check_deps.parse_installed(INSTALLED)

    def owners(self, paths):
        return check_deps.parse_owners(OWNERS, set(paths))

    def readlink(self, path):
        return LINKS.get(path)

    def exists(self, path):
        return path in FILES


EVERYTHING = ["libsdl2-dev", "libbox2d-dev", "python3", "g++", "fonts-dejavu-core"]


def need(path, bench_only=False):
    return check_deps.Need(path, "used by a test", bench_only)


class RulesTest(unittest.TestCase):
    def test_cases(self):
        # (what, packages listed, packages of the benchmarks' list, needs, texts the problems hold in
        # order; no texts: it passes)
        cases = [
            ("everything from the listed packages and their dependencies passes",
             EVERYTHING, [],
             [need(f"{LIB}/cmake/SDL2/sdl2-config.cmake"), need(f"{LIB}/libSDL2-2.0.so.0"),
              need(f"{LIB}/cmake/box2d/box2dConfig.cmake"), need("/usr/include")], []),
            ("a package dropped from the list fails, naming each file and its package",
             ["libsdl2-dev", "python3", "g++", "fonts-dejavu-core"], [],
             [need(f"{LIB}/cmake/SDL2/sdl2-config.cmake"), need(f"{LIB}/cmake/box2d/box2dConfig.cmake"),
              need(f"{LIB}/libbox2d.so")],
             [f"{LIB}/cmake/box2d/box2dConfig.cmake, used by a test, comes from libbox2d-dev, which "
              "scripts/install-deps.sh does not install",
              f"{LIB}/libbox2d.so, used by a test, comes from libbox2d-dev",
              "packages to add: libbox2d-dev"]),
            ("a dependency is covered though not listed; Pre-Depends count",
             ["libbox2d-dev", "python3"], [],
             [need(f"{LIB}/libbox2d.so.2.4.1"), need("/usr/bin/python3.11")], []),
            ("of alternatives, the installed one is reached; a virtual package reaches its provider",
             ["libsdl2-dev"], [], [need("/usr/include/sndio.h"), need(f"{LIB}/libEGL_mesa.so.0")], []),
            ("an essential package needs no listing; /usr/bin is /bin and /lib is /usr/lib",
             ["libsdl2-dev"], [], [need("/usr/bin/uname"), need("/lib/x86_64-linux-gnu/libSDL2-2.0.so.0")], []),
            ("a file of a merged folder is found under either name and its package named",
             [], [], [need("/usr/bin/ip"), need("/lib/x86_64-linux-gnu/libSDL2-2.0.so.0")],
             ["/lib/x86_64-linux-gnu/libSDL2-2.0.so.0, used by a test, comes from libsdl2-2.0-0,",
              "/usr/bin/ip, used by a test, comes from iproute2,"]),
            ("a link no package owns is followed to the file a package owns",
             ["g++"], [], [need("/usr/bin/c++")], []),
            ("a followed link names the package of the file it reached",
             ["python3"], [], [need("/usr/bin/c++")],
             ["/usr/bin/c++ (/usr/bin/g++), used by a test, comes from g++, which"]),
            ("a folder passes when any of its owners is covered",
             ["libbox2d-dev"], [], [need("/usr/include")], []),
            ("a folder fails when none of its owners is covered",
             ["libbox2d-dev"], ["liblua5.4-dev"], [need("/usr/include/lua5.4")],
             ["/usr/include/lua5.4, used by a test, comes from liblua5.4-dev, which only "
              "scripts/install-bench-deps.sh installs; the build needs it"]),
            ("what only the benchmarks use may come from the benchmarks' list",
             [], ["liblua5.4-dev"], [need("/usr/include/lua5.4", bench_only=True)], []),
            ("what only the benchmarks use must still come from one of the lists",
             [], [], [need("/usr/include/lua5.4", bench_only=True)],
             ["/usr/include/lua5.4, used by a test, comes from liblua5.4-dev, which scripts/install-deps.sh "
              "does not install"]),
            ("a package only a benchmark package depends on is not covered by it",
             [], ["love"], [need("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")],
             ["DejaVuSans.ttf, used by a test, comes from fonts-dejavu-core, which only "
              "scripts/install-bench-deps.sh installs"]),
            ("a program outside every package passes when the system's program of its name is covered",
             ["python3"], [], [need("/root/.pyenv/shims/python3")], []),
            ("a program outside every package fails when the system's program of its name is not covered",
             ["g++"], [], [need("/root/.pyenv/shims/python3")],
             ["/root/.pyenv/shims/python3, used by a test, belongs to no Debian package, and what a fresh "
              "machine finds in its place does not come from scripts/install-deps.sh: /usr/bin/python3 "
              "(python3-minimal)"]),
            ("a file under /usr/local or elsewhere with nothing in its place fails",
             EVERYTHING, [], [need("/usr/local/include/zip.h"), need("/opt/tools/lib/libcustom.so")],
             ["/opt/tools/lib/libcustom.so, used by a test, belongs to no Debian package, and a fresh machine "
              "has nothing in its place",
              "/usr/local/include/zip.h, used by a test, belongs to no Debian package"]),
            ("a listed package that is not installed fails; so does one only removed with its settings kept",
             ["libsdl2-dev", "libzip-dev", "libold-dev"], [], [],
             ["scripts/install-deps.sh names libzip-dev, which is not installed",
              "scripts/install-deps.sh names libold-dev, which is not installed"]),
            ("a file that does not exist is not checked", [], [], [need(f"{LIB}/libgone.so")], []),
        ]
        for what, listed, bench_listed, needs, expected in cases:
            with self.subTest(what):
                problems, summary = check_deps.check(needs, listed, bench_listed, FakeSystem())
                text = "\n".join(problems + [summary])
                self.assertEqual(bool(problems), bool(expected), text)
                position = 0
                for fragment in expected:
                    found = text.find(fragment, position)
                    self.assertGreaterEqual(found, 0, f"{fragment!r} not in order in:\n{text}")
                    position = found + len(fragment)

    def test_uses_of_one_file_are_named_once(self):
        problems, _ = check_deps.check(
            [check_deps.Need(f"{LIB}/libbox2d.so", "the cache entry box2d_LIBRARY"),
             check_deps.Need(f"{LIB}/libbox2d.so", "a library targets link", True),
             check_deps.Need(f"{LIB}/libbox2d.so", "a library targets link", True)],
            ["python3"], ["libbox2d-dev"], FakeSystem())
        self.assertEqual(problems, [f"{LIB}/libbox2d.so, the cache entry box2d_LIBRARY (and 1 other use), "
                                    "comes from libbox2d-dev, which only scripts/install-bench-deps.sh "
                                    "installs; the build needs it: scripts/install-deps.sh must install it"])

    def test_package_lists(self):
        cases = [
            ("packages=(\n  a b  # c d\n  e\n)\nrest=(f)\n", ["a", "b", "e"]),
            ("x=1\n  packages=(\n  liblua5.4-dev lua5.4\n  )\n", ["liblua5.4-dev", "lua5.4"]),
            ("apt-get install a b\n", None),
        ]
        for text, names in cases:
            with self.subTest(text):
                self.assertEqual(check_deps.parse_package_list(text), names)

    def test_relations(self):
        self.assertEqual(check_deps.parse_relations(
            "libc6 (>= 2.34), python3:any, libpulse-dev [linux-any] | libsndio-dev, debconf (>= 0.5) | debconf-2.0"),
            [["libc6"], ["python3"], ["libpulse-dev", "libsndio-dev"], ["debconf", "debconf-2.0"]])


CMAKE_PROJECT = """\
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES C)
find_package(box2d REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
add_library(probe STATIC probe.c)
target_link_libraries(probe PRIVATE box2d::box2d PkgConfig::JSONC)
"""


class MachineTest(unittest.TestCase):
    """The checker on a small project that finds Box2D and json-c as the engine does, configured on
    this machine, with the real list and with that list less one package (a copy: the real list is
    never edited)."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.source = os.path.join(cls.temp.name, "source")
        cls.build = os.path.join(cls.temp.name, "build")
        os.makedirs(cls.source)
        with open(os.path.join(cls.source, "CMakeLists.txt"), "w") as f:
            f.write(CMAKE_PROJECT)
        with open(os.path.join(cls.source, "probe.c"), "w") as f:
            f.write("int probe(void) { return 0; }\n")
        done = subprocess.run(["cmake", "-S", cls.source, "-B", cls.build, "-G", "Ninja"],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError("configuring the probe project failed:\n" + done.stdout + done.stderr)
        with open(os.path.join(HERE, "install-deps.sh")) as f:
            cls.script = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def run_checker(self, script_text):
        path = os.path.join(self.temp.name, "install-deps.sh")
        with open(path, "w") as f:
            f.write(script_text)
        done = subprocess.run([sys.executable, CHECKER, self.build, "--list", path, "--source", self.source],
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def test_lists(self):
        cases = [
            ("the install script's list covers the project", None, 0, []),
            ("without libbox2d-dev the check fails and names Box2D's files and package", "libbox2d-dev", 1,
             [r"/usr/lib/x86_64-linux-gnu/cmake/box2d/box2dConfig\.cmake, a CMake file the configure step "
              r"read.*comes from libbox2d-dev, which .*install-deps\.sh does not install",
              r"packages to add: .*libbox2d-dev"]),
            ("without libjson-c-dev the check fails and names json-c's pkg-config file and package",
             "libjson-c-dev", 1,
             [r"/usr/lib/x86_64-linux-gnu/pkgconfig/json-c\.pc, the pkg-config module json-c.*comes from "
              r"libjson-c-dev"]),
        ]
        for what, dropped, status, patterns in cases:
            with self.subTest(what):
                text = self.script
                if dropped:
                    self.assertIn(dropped, check_deps.parse_package_list(text))
                    text = re.sub(rf"(?<=\s){re.escape(dropped)}(?=\s)", "", text, count=1)
                    self.assertNotIn(dropped, check_deps.parse_package_list(text))
                code, output = self.run_checker(text)
                self.assertEqual(code, status, output)
                for pattern in patterns:
                    self.assertRegex(output, pattern)
                if dropped:
                    for line in output.splitlines()[:-1]:
                        self.assertIn(dropped.split("-dev")[0], line, "only the dropped package's files fail")


if __name__ == "__main__":
    unittest.main()
