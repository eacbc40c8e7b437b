#!/usr/bin/env python3
"""Checks that everything the build uses comes from the Debian packages scripts/install-deps.sh installs.

Run after configuring a build folder and before building it. What is checked:

  - what the configure step found: the paths in the CMake cache (libraries, headers, programs, package
    folders), every CMake file it read outside the project (package configuration files, CMake's own
    modules), the libraries each target links and the folders it includes (CMake's file API), the
    pkg-config files behind the pkg-config modules, the compilers' headers and implicit libraries;
  - what the test command uses besides (PROGRAMS, RUNTIME_FILES, COMPILER_RUNTIMES, PYTHON_MODULES
    below): the programs scripts/test.sh and the tests run, the sanitizer and fuzzer runtimes, the fonts,
    the Mesa driver and the locale sources the tests read, the Python modules of the tests' peers.

Each file is mapped to the packages that own it (dpkg-query -S; for a symbolic link no package owns,
such as /usr/bin/c++, the file it points to; /usr/lib and /lib are the same folder). It passes when one
of its owners is in the closure of the list: the packages the script names, every package Debian
always installs (Essential or Priority required), and recursively what any of them depends on
(Depends and Pre-Depends; of alternatives, each one that is installed; a virtual package stands for the
installed packages that provide it). A folder passes when any of its owners does.

The benchmarks' optional peers (the pkg-config prefixes named by DOREVU_BENCH_ONLY_FINDS in the cache,
bench/CMakeLists.txt) and what only the benchmark targets link may come from
scripts/install-bench-deps.sh's list as well.

Files outside every package: files inside the project or the build folder are the project's own and
are not checked. Any other file that no package owns (under /usr/local, /opt or a home folder, such as
pyenv's python3) passes only when the file a fresh machine finds in its place belongs to the closure:
the same path with /usr/local replaced by /usr, or for a program the same name in /usr/sbin, /usr/bin,
/sbin or /bin, or for a library the same name in the system library folders. Otherwise it fails, since
a fresh machine would not have it.

Usage: scripts/check_deps.py BUILD_FOLDER [--list SCRIPT] [--bench-list SCRIPT]
(exit status 0 when everything is covered, 1 otherwise, 2 on a usage error)
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MULTIARCH = "x86_64-linux-gnu"

# Programs the test command runs, by name as the scripts call them (found on PATH).
PROGRAMS = [
    ("cmake", "scripts/test.sh configures and builds"),
    ("ctest", "scripts/test.sh runs the tests"),
    ("ninja", "the build's generator"),
    ("ccache", "the compiler cache"),
    ("pkg-config", "finds the pkg-config modules"),
    ("python3", "scripts/test.sh's checks and the build's generated tables"),
    ("clang", "the fuzzing build's C compiler"),
    ("clang++", "the fuzzing build's C++ compiler"),
    ("ld.gold", "morb-run's link (-fuse-ld=gold)"),
    ("xvfb-run", "tests/scripts/run_game_window.sh's virtual display"),
    ("Xvfb", "the virtual display xvfb-run starts"),
    ("xauth", "xvfb-run's display authority"),
    ("xdotool", "tests/scripts/run_game_window.sh finds the game's window"),
    ("openssl", "the HTTPS tests make their certificate"),
    ("localedef", "the decimal-comma locale tests build their locale"),
]

# Files the tests and the game read at run time, which no configure step finds.
RUNTIME_FILES = [
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "font of the text drawing tests"),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "font of the text drawing tests"),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "font of the dialog glyph tests"),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "font of the dialog glyph tests"),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "font of the embedded font test"),
    ("/usr/share/i18n/charmaps/UTF-8.gz", "character map localedef reads"),
    (f"/usr/lib/{MULTIARCH}/dri/swrast_dri.so", "Mesa's software renderer (pixel tests, the game window)"),
    (f"/usr/lib/{MULTIARCH}/libEGL_mesa.so.0", "Mesa's EGL (the offscreen video driver's contexts)"),
    ("/usr/share/glvnd/egl_vendor.d/50_mesa.json", "Mesa's EGL vendor file"),
    (f"/usr/lib/{MULTIARCH}/libX11.so.6", "tests/scripts/close_window.py closes the game's window"),
]

# Runtime libraries the sanitizer and fuzzing builds link: (compiler, file name). A file name starting
# with "rt:" is looked up in clang's runtime folder, any other with -print-file-name.
COMPILER_RUNTIMES = [
    ("c++", "libasan.so"), ("c++", "libubsan.so"), ("c++", "libtsan.so"),
    ("clang++", "rt:libclang_rt.fuzzer-x86_64.a"), ("clang++", "rt:libclang_rt.asan-x86_64.a"),
    ("clang++", "rt:libclang_rt.ubsan_standalone-x86_64.a"),
]

# Python modules the tests' peers import, imported by the python3 the tests run (/usr/bin/python3
# first, as tests/net/*_test.cpp look for it).
PYTHON_MODULES = [("websockets", "the WebSocket tests' peer"), ("ctypes", "tests/scripts/close_window.py")]

SYSTEM_BIN_DIRS = ["/usr/sbin", "/usr/bin", "/sbin", "/bin"]
SYSTEM_LIB_DIRS = [f"/usr/lib/{MULTIARCH}", "/usr/lib", f"/lib/{MULTIARCH}", "/lib"]
MERGED_DIRS = ("bin", "sbin", "lib", "lib32", "lib64", "libx32")

QUERY_CLIENT = "client-dorevu-deps"
QUERY = {"requests": [{"kind": "codemodel", "version": 2}, {"kind": "cmakeFiles", "version": 1},
                      {"kind": "toolchains", "version": 1}]}


class Need:
    """A file the build or the tests use: its path, what uses it, and whether only benchmarks do."""

    def __init__(self, path, why, bench_only=False):
        self.path = os.path.normpath(path)
        self.why = why
        self.bench_only = bench_only


class Package:
    def __init__(self, name, depends="", pre_depends="", provides="", essential=False, required=False):
        self.name = name
        self.depends = parse_relations(depends) + parse_relations(pre_depends)
        self.provides = [alternatives[0] for alternatives in parse_relations(provides)]
        self.essential = essential
        self.required = required


def bare_name(name):
    """A package name without its architecture qualifier ("libz:amd64", "python3:any")."""
    return name.split(":", 1)[0].strip()


def parse_relations(text):
    """A Depends-style field as a list of alternative groups of bare package names."""
    groups = []
    for group in text.split(","):
        names = [bare_name(re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alt)) for alt in group.split("|")]
        names = [n for n in names if n]
        if names:
            groups.append(names)
    return groups


def parse_package_list(text):
    """The package names of a script's `packages=( ... )` array, comments left out."""
    match = re.search(r"^\s*packages=\((.*?)^\s*\)", text, re.S | re.M)
    if not match:
        return None
    names = []
    for line in match.group(1).splitlines():
        names.extend(line.split("#", 1)[0].split())
    return names


INSTALLED_FIELDS = "${Package}\\t${Status}\\t${Essential}\\t${Priority}\\t${Depends}\\t${Pre-Depends}\\t${Provides}\\n"


def parse_installed(text):
    """{name: Package} of the installed packages in dpkg-query -W output of INSTALLED_FIELDS."""
    packages = {}
    for line in text.splitlines():
        name, status, essential, priority, depends, pre_depends, provides = (line.split("\t") + [""] * 7)[:7]
        if status.endswith(" installed"):
            packages[name] = Package(name, depends, pre_depends, provides, essential == "yes", priority == "required")
    return packages


def parse_owners(text, paths):
    """{path: [package names]} from dpkg-query -S output, for the asked paths only."""
    owned = {}
    for line in text.splitlines():
        if line.startswith("diversion by"):
            continue
        names, sep, path = line.partition(": ")
        if sep and path in paths:
            owned.setdefault(path, []).extend(bare_name(n) for n in names.split(","))
    return owned


class System:
    """The machine: its package database and its files."""

    def installed(self):
        return parse_installed(subprocess.run(["dpkg-query", "-W", "-f=" + INSTALLED_FIELDS],
                                              capture_output=True, text=True, check=True).stdout)

    def owners(self, paths):
        """The owners of the paths some package owns, in one dpkg-query call (paths with a
        wildcard character are left out: dpkg-query would read them as patterns)."""
        paths = sorted(set(p for p in paths if not re.search(r"[*?\[\]\\]", p)))
        if not paths:
            return {}
        return parse_owners(subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True).stdout,
                            set(paths))

    def readlink(self, path):
        return os.readlink(path) if os.path.islink(path) else None

    def exists(self, path):
        return os.path.lexists(path)


def merged_alias(path):
    """The same file through the other side of the merged /usr (/lib/x <-> /usr/lib/x), or None."""
    parts = path.split("/")
    if len(parts) > 2 and parts[1] in MERGED_DIRS:
        return "/usr" + path
    if len(parts) > 3 and parts[1] == "usr" and parts[2] in MERGED_DIRS:
        return path[4:]
    return None


def link_chain(path, system):
    """The path, then each file its symbolic links lead to (at most 40 steps)."""
    chain = [path]
    for _ in range(40):
        target = system.readlink(chain[-1])
        if target is None:
            break
        chain.append(os.path.normpath(os.path.join(os.path.dirname(chain[-1]), target)))
    return chain


def stand_ins(path, system):
    """Files a fresh machine finds in place of a file no package owns."""
    candidates = []
    if path.startswith("/usr/local/"):
        candidates.append("/usr/" + path[len("/usr/local/"):])
    name = os.path.basename(path)
    if os.path.basename(os.path.dirname(path)) in ("bin", "sbin", "shims"):
        candidates += [os.path.join(d, name) for d in SYSTEM_BIN_DIRS]
    if re.match(r"lib.*\.(so(\.[0-9.]+)?|a)$", name):
        candidates += [os.path.join(d, name) for d in SYSTEM_LIB_DIRS]
    return [c for c in dict.fromkeys(candidates) if c != path and system.exists(c)]


def closure(seeds, packages):
    """Names of the installed packages reached from the seeds through Depends and Pre-Depends."""
    providers = {}
    for p in packages.values():
        for virtual in p.provides:
            providers.setdefault(virtual, []).append(p.name)
    reached = set()
    todo = [s for s in seeds if s in packages]
    while todo:
        name = todo.pop()
        if name in reached:
            continue
        reached.add(name)
        for group in packages[name].depends:
            for alternative in group:
                for real in ([alternative] if alternative in packages else []) + providers.get(alternative, []):
                    if real not in reached:
                        todo.append(real)
    return reached


def merge_needs(needs):
    """One need per path: its first use named (with the count of the others); only-benchmark when
    every use is."""
    merged = {}
    for need in needs:
        if need.path in merged:
            first, whys, bench = merged[need.path]
            merged[need.path] = (first, whys | {need.why}, bench and need.bench_only)
        else:
            merged[need.path] = (need.why, {need.why}, need.bench_only)
    result = []
    for path, (first, whys, bench) in merged.items():
        others = len(whys) - 1
        why = first + (f" (and {others} other use{'s' if others > 1 else ''})" if others else "")
        result.append(Need(path, why, bench))
    return result


def check(needs, listed, bench_listed, system, list_name="scripts/install-deps.sh",
          bench_list_name="scripts/install-bench-deps.sh"):
    """The problems (texts naming the file and its package) and a one-line summary."""
    packages = system.installed()
    problems = []
    needs = merge_needs(needs)
    for name in listed:
        if name not in packages:
            problems.append(f"{list_name} names {name}, which is not installed (run the script first)")
    base = [p.name for p in packages.values() if p.essential or p.required]
    allowed = closure(list(listed) + base, packages)
    bench_allowed = closure(list(listed) + list(bench_listed) + base, packages)

    # Every candidate path of every need, asked of dpkg in one call.
    chains = {}
    for need in needs:
        if need.path not in chains and system.exists(need.path):
            chains[need.path] = link_chain(need.path, system)
    candidates = set()
    for chain in chains.values():
        for p in chain:
            candidates.add(p)
            if merged_alias(p):
                candidates.add(merged_alias(p))
    owned = system.owners(candidates)

    def owners_of(path):
        """The owners of the first file of the path's link chain that some package owns."""
        for p in chains.get(path) or link_chain(path, system):
            found = owned.get(p) or owned.get(merged_alias(p) or "")
            if found:
                return p, found
        return None, []

    stand_in_needs = [(need, stand_ins(need.path, system)) for need in needs
                      if need.path in chains and not owners_of(need.path)[1]]
    extra = set()
    for _, paths in stand_in_needs:
        for p in paths:
            for q in link_chain(p, system):
                extra.add(q)
                if merged_alias(q):
                    extra.add(merged_alias(q))
    extra -= set(owned)
    if extra:
        for p, names in system.owners(extra).items():
            owned[p] = names
    stand_in_of = {need.path: paths for need, paths in stand_in_needs}

    missing_packages = {}
    checked = 0
    for need in sorted(needs, key=lambda n: n.path):
        if need.path not in chains:
            continue
        checked += 1
        accept = bench_allowed if need.bench_only else allowed
        owner_path, names = owners_of(need.path)
        if names:
            if any(n in accept for n in names):
                continue
            label = " or ".join(sorted(set(names)))
            where = f" ({owner_path})" if owner_path != need.path else ""
            if not need.bench_only and any(n in bench_allowed for n in names):
                problems.append(f"{need.path}{where}, {need.why}, comes from {label}, which only "
                                f"{bench_list_name} installs; the build needs it: {list_name} must install it")
            else:
                problems.append(f"{need.path}{where}, {need.why}, comes from {label}, which {list_name} "
                                f"does not install (nor any package it depends on)")
            missing_packages.setdefault(sorted(set(names))[0], []).append(need.path)
            continue
        fallbacks = stand_in_of.get(need.path, [])
        covered = [f for f in fallbacks if any(n in accept for n in owners_of(f)[1])]
        if covered:
            continue
        if fallbacks:
            label = ", ".join(f"{f} ({' or '.join(owners_of(f)[1]) or 'no package'})" for f in fallbacks)
            problems.append(f"{need.path}, {need.why}, belongs to no Debian package, and what a fresh "
                            f"machine finds in its place does not come from {list_name}: {label}")
        else:
            problems.append(f"{need.path}, {need.why}, belongs to no Debian package, and a fresh machine "
                            f"has nothing in its place")
    summary = (f"{checked} files, folders and programs checked against {len(allowed)} packages "
               f"({len(listed)} named by {list_name}, with Debian's base and every dependency)")
    if missing_packages:
        summary += "; packages to add: " + ", ".join(sorted(missing_packages))
    return problems, summary


# Gathering what the build and the tests use.

def inside(path, folders):
    return any(path == f or path.startswith(f.rstrip("/") + "/") for f in folders)


def read_cache(build):
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^([^#/][^:=]*):([A-Z]+)=(.*)$", line.rstrip("\n"))
            if m:
                entries[m.group(1)] = (m.group(2), m.group(3))
    return entries


# Cache entries of the internal type that hold what pkg-config or a find module answered.
INTERNAL_PATH_ENTRY = re.compile(r"(_INCLUDE_DIRS|_LIBRARY_DIRS|_INCLUDEDIR|_LIBDIR|_EXECUTABLE|_COMMAND)$")


def file_api_reply(build):
    """The codemodel, cmakeFiles and toolchains replies for this checker's query, or None when the
    configure step that wrote the cache has not answered it."""
    index_files = sorted(glob.glob(os.path.join(build, ".cmake/api/v1/reply/index-*.json")))
    if not index_files:
        return None
    if os.path.getmtime(index_files[-1]) < os.path.getmtime(os.path.join(build, "CMakeCache.txt")):
        return None
    with open(index_files[-1], encoding="utf-8") as f:
        index = json.load(f)
    answers = index.get("reply", {}).get(QUERY_CLIENT, {}).get("query.json", {}).get("responses")
    if not answers or any("jsonFile" not in a for a in answers):
        return None
    reply = {}
    for answer in answers:
        with open(os.path.join(build, ".cmake/api/v1/reply", answer["jsonFile"]), encoding="utf-8") as f:
            reply[answer["kind"]] = json.load(f)
    return reply


def ask_file_api(build):
    """Places this checker's query and configures the folder again when the reply is missing."""
    reply = file_api_reply(build)
    if reply is not None:
        return reply
    folder = os.path.join(build, ".cmake/api/v1/query", QUERY_CLIENT)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "query.json"), "w", encoding="utf-8") as f:
        json.dump(QUERY, f)
    done = subprocess.run(["cmake", build], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("check_deps: configuring " + build + " again failed:\n" + done.stdout + done.stderr)
    reply = file_api_reply(build)
    if reply is None:
        sys.exit("check_deps: CMake gave no file API reply in " + build)
    return reply


def find_library(name, folders):
    for folder in folders:
        for candidate in (f"lib{name}.so", f"lib{name}.a"):
            path = os.path.join(folder, candidate)
            if os.path.exists(path):
                return path
    return None


def gather_build(build, source):
    """What the configure step of the build folder found."""
    own = [os.path.realpath(source), os.path.realpath(build), source, build]
    needs = []
    cache = read_cache(build)
    bench_prefixes = [p for p in cache.get("DOREVU_BENCH_ONLY_FINDS", ("", ""))[1].split(";") if p]

    def bench_entry(name):
        return any(re.match(rf"^(pkgcfg_lib_|__pkg_config_\w*_)?{re.escape(p)}_", name) for p in bench_prefixes)

    for name, (kind, value) in cache.items():
        if name.startswith("CMAKE_INSTALL_") or name.startswith("_"):
            if name != "_Python3_EXECUTABLE":
                continue
        if kind not in ("FILEPATH", "PATH") and not (kind == "INTERNAL" and INTERNAL_PATH_ENTRY.search(name)):
            continue
        for item in value.split(";"):
            if item.startswith("/") and not inside(item, own):
                needs.append(Need(item, f"the cache entry {name}", bench_entry(name)))

    pkg_config = cache.get("PKG_CONFIG_EXECUTABLE", ("", ""))[1]
    if pkg_config and os.path.exists(pkg_config):
        for name, (_, value) in cache.items():
            m = re.match(r"^__pkg_config_arguments_(\w+)$", name)
            if not m:
                continue
            for module in value.split(";"):
                if module in ("REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                              "NO_CMAKE_ENVIRONMENT_PATH") or not module:
                    continue
                module = re.split(r"[<>=]", module)[0]
                done = subprocess.run([pkg_config, "--path", module], capture_output=True, text=True)
                if done.returncode == 0 and done.stdout.strip():
                    needs.append(Need(done.stdout.strip(), f"the pkg-config module {module}",
                                      m.group(1) in bench_prefixes))

    reply = ask_file_api(build)
    for entry in reply["cmakeFiles"]["inputs"]:
        path = entry["path"]
        if entry.get("isExternal") and os.path.isabs(path) and not inside(path, own):
            needs.append(Need(path, "a CMake file the configure step read"))

    link_dirs = []
    for toolchain in reply["toolchains"]["toolchains"]:
        compiler = toolchain.get("compiler", {})
        implicit = compiler.get("implicit", {})
        if compiler.get("path"):
            needs.append(Need(compiler["path"], f"the {toolchain['language']} compiler"))
        for folder in implicit.get("includeDirectories", []):
            if os.path.isdir(folder):
                needs.append(Need(folder, f"the {toolchain['language']} compiler's header folder"))
        link_dirs += [d for d in implicit.get("linkDirectories", []) if d not in link_dirs]
        for library in implicit.get("linkLibraries", []):
            found = find_library(library, link_dirs)
            if found:
                needs.append(Need(found, f"the {toolchain['language']} compiler's library -l{library}"))

    # Targets: the libraries they link and the folders they include; a path that only benchmark
    # targets use may come from the benchmarks' list.
    users = {}
    reply_dir = os.path.join(build, ".cmake/api/v1/reply")
    for configuration in reply["codemodel"]["configurations"]:
        for ref in configuration["targets"]:
            with open(os.path.join(reply_dir, ref["jsonFile"]), encoding="utf-8") as f:
                target = json.load(f)
            bench = target.get("paths", {}).get("source", "").split("/")[0] == "bench"
            paths = []
            for fragment in target.get("link", {}).get("commandFragments", []):
                if fragment.get("role") != "libraries":
                    continue
                text = fragment["fragment"]
                if text.startswith("-l"):
                    found = find_library(text[2:], link_dirs)
                    if found:
                        paths.append((found, "a library targets link"))
                elif os.path.isabs(text):
                    paths.append((text, "a library targets link"))
            for group in target.get("compileGroups", []):
                for include in group.get("includes", []):
                    paths.append((include["path"], "a header folder targets include"))
            for path, why in paths:
                if not inside(path, own):
                    users.setdefault((path, why), []).append(bench)
    for (path, why), bench_flags in users.items():
        needs.append(Need(path, why, all(bench_flags)))
    return needs


def which(name):
    return shutil.which(name)


def gather_tools(cache_compiler):
    """The programs, files, compiler runtimes and Python modules the test command uses."""
    needs = []
    problems = []
    for name, why in PROGRAMS:
        found = which(name)
        if found:
            needs.append(Need(found, f"the program {name} ({why})"))
        else:
            problems.append(f"the program {name} ({why}) is not installed")
    for path, why in RUNTIME_FILES:
        if os.path.exists(path):
            needs.append(Need(path, why))
        else:
            problems.append(f"{path} ({why}) is missing")
    for compiler, name in COMPILER_RUNTIMES:
        program = cache_compiler if compiler == "c++" else which(compiler)
        if not program:
            continue
        if name.startswith("rt:"):
            folder = subprocess.run([program, "--print-runtime-dir"], capture_output=True, text=True).stdout.strip()
            path = os.path.join(folder, name[3:])
        else:
            path = subprocess.run([program, "-print-file-name=" + name], capture_output=True, text=True).stdout.strip()
        if os.path.isabs(path) and os.path.exists(path):
            needs.append(Need(path, f"{os.path.basename(program)}'s runtime {os.path.basename(path)}"))
        else:
            problems.append(f"{os.path.basename(program)}'s runtime {name.removeprefix('rt:')} is missing")
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else which("python3")
    if python:
        for module, why in PYTHON_MODULES:
            done = subprocess.run([python, "-c", f"import {module}; print({module}.__file__)"],
                                  capture_output=True, text=True)
            if done.returncode == 0:
                needs.append(Need(done.stdout.strip(), f"the Python module {module} ({why})"))
            else:
                problems.append(f"{python} cannot import {module} ({why})")
    return needs, problems


def read_list(path):
    with open(path, encoding="utf-8") as f:
        names = parse_package_list(f.read())
    if names is None:
        sys.exit(f"check_deps: no packages=( ... ) list in {path}")
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--list", default=os.path.join(ROOT, "scripts/install-deps.sh"))
    parser.add_argument("--bench-list", default=os.path.join(ROOT, "scripts/install-bench-deps.sh"))
    parser.add_argument("--source", default=ROOT, help="the project's folder (its files are not checked)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        parser.error(f"{build} is not a configured build folder")
    listed = read_list(args.list)
    bench_listed = read_list(args.bench_list)
    needs = gather_build(build, os.path.abspath(args.source))
    compiler = read_cache(build).get("CMAKE_CXX_COMPILER", ("", ""))[1]
    tool_needs, problems = gather_tools(compiler)
    more, summary = check(needs + tool_needs, listed, bench_listed, System(),
                          os.path.relpath(args.list, ROOT) if inside(args.list, [ROOT]) else args.list,
                          os.path.relpath(args.bench_list, ROOT) if inside(args.bench_list, [ROOT]) else args.bench_list)
    problems += more
    for problem in problems:
        print("check_deps: " + problem)
    print(("check_deps: FAILED: " if problems else "check_deps: ") + summary)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
