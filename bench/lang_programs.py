#!/usr/bin/env python3
"""Whole programs in the game language against the same programs in Lua 5.4.

Each program of bench/lang_programs/ exists twice, NAME.morb (run by morb-run) and NAME.lua (run by
lua5.4). Every run is a process of its own; the two sides take turns (morb, lua, morb, lua, ...), each
pinned to one core when `taskset` is present. Printed per program: the median wall time of each side and
their ratio, and the peak resident set of each side and their ratio; then the geometric mean of the time
ratios, and the start-up of each side on a one-line program.

First each side runs once untimed: its output is checked (both sides must print the same lines,
trailing spaces aside, since the game's print ends each value with a space) and its peak resident set
is taken, the ru_maxrss that wait4 reports for the program's process. That run goes through GNU time
(`/usr/bin/time`, which reports exactly that figure), because a process forked from this script starts
with the script's own resident set as its high-water mark; without GNU time the memory columns are
left empty. The timed runs are started directly.

    python3 bench/lang_programs.py [--repetitions 5] [--morb-run PATH] [--lua lua5.4] [PROGRAM|GROUP ...]

The programs come in two groups, which may be named in place of programs: `first`, the first twelve
(fib to wordmap), and `player`, twelve programs written as a player writes them, by someone who had not
read the machine's code (nodes to sortobj). With both groups in a run, the geometric mean of each group
is printed too.

Lua 5.4 comes from scripts/install-bench-deps.sh. Exit status 0 when every program ran and the outputs
agree, 1 otherwise.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM_DIR = os.path.join(HERE, "lang_programs")
ROOT = os.path.dirname(HERE)
DEFAULT_MORB_RUN = os.path.join(ROOT, "build", "release", "tools", "morb_run", "morb-run")
GROUPS = {
    "first": ["fib", "methods", "trees", "loop", "strings", "closures", "arrays", "nbody", "spectral", "fannkuch",
              "richards", "wordmap"],
    "player": ["nodes", "queens", "particles", "makers", "mandel", "sieve", "twosums", "wordscan", "heap",
               "stackvm", "life", "sortobj"],
}
PROGRAMS = GROUPS["first"] + GROUPS["player"]
STARTUP = "startup"


class Run:
    def __init__(self, seconds, peak_kb, status, output):
        self.seconds = seconds
        self.peak_kb = peak_kb
        self.status = status
        self.output = output


def run_once(command, pin, gnu_time=None):
    """Runs `command` as a child process: its wall time, exit status and output, and with `gnu_time`
    its peak resident set in KB (else None)."""
    if pin is not None:
        command = [pin[0], "-c", str(pin[1])] + command
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile(mode="r") as usage:
        if gnu_time is not None:
            command = [gnu_time, "-f", "%M", "-o", usage.name] + command
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        _, status, _ = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
        peak_kb = None
        if gnu_time is not None:
            lines = usage.read().split()
            peak_kb = int(lines[-1]) if lines and lines[-1].isdigit() else None
    return Run(seconds, peak_kb, child.returncode, text)


def commands(name, morb_run, lua):
    return ([morb_run, os.path.join(PROGRAM_DIR, name + ".morb")],
            [lua, os.path.join(PROGRAM_DIR, name + ".lua")])


def normalised(output):
    return [line.rstrip() for line in output.rstrip("\n").split("\n")]


class Measured:
    def __init__(self, morb_seconds, lua_seconds, morb_peak_kb, lua_peak_kb):
        self.morb_seconds = morb_seconds
        self.lua_seconds = lua_seconds
        self.morb_peak_kb = morb_peak_kb
        self.lua_peak_kb = lua_peak_kb


def measure(name, morb_run, lua, repetitions, pin, gnu_time):
    """One untimed run of each side (output check, peak RSS), then interleaved timed runs; the medians,
    or None after a failed or differing run."""
    sides = commands(name, morb_run, lua)
    first = []
    times = ([], [])
    for rep in range(repetitions + 1):
        for side, command in enumerate(sides):
            run = run_once(command, pin, gnu_time if rep == 0 else None)
            if run.status != 0:
                print(f"{name}: '{' '.join(command)}' exited with {run.status}:\n{run.output}", file=sys.stderr)
                return None
            if rep == 0:
                first.append(run)
            else:
                times[side].append(run.seconds)
        if rep == 0 and normalised(first[0].output) != normalised(first[1].output):
            print(f"{name}: the outputs differ\n--- morb-run\n{first[0].output}--- lua\n{first[1].output}",
                  file=sys.stderr)
            return None
    return Measured(statistics.median(times[0]), statistics.median(times[1]), first[0].peak_kb, first[1].peak_kb)


def geometric_mean(values):
    values = list(values)
    return math.exp(sum(math.log(v) for v in values) / len(values))


def megabytes(kb):
    return f"{kb / 1024.0:8.1f}" if kb is not None else f"{'n/a':>8}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="*", help=f"programs or groups ({', '.join(GROUPS)}) to run (default: "
                        f"all of {', '.join(PROGRAMS)})")
    parser.add_argument("--repetitions", type=int, default=5, help="runs of each side per program (default 5)")
    parser.add_argument("--startup-repetitions", type=int, default=30,
                        help="runs of each side on the one-line program (default 30)")
    parser.add_argument("--morb-run", default=DEFAULT_MORB_RUN, help="the runner (default: the release build's)")
    parser.add_argument("--lua", default="lua5.4", help="the Lua 5.4 interpreter (default lua5.4)")
    parser.add_argument("--cpu", type=int, default=None, help="the core to pin runs to (default: the last one "
                        "this process may use)")
    parser.add_argument("--no-pin", action="store_true", help="do not pin the runs to one core")
    args = parser.parse_args()

    if args.repetitions < 1 or args.startup_repetitions < 1:
        parser.error("repetitions must be at least 1")
    chosen = []
    for name in args.programs:
        if name in GROUPS:
            chosen += [program for program in GROUPS[name] if program not in chosen]
        elif name in PROGRAMS:
            if name not in chosen:
                chosen.append(name)
        else:
            parser.error(f"unknown program '{name}' (known: {', '.join(PROGRAMS)}; groups: {', '.join(GROUPS)})")
    if not (os.path.isfile(args.morb_run) and os.access(args.morb_run, os.X_OK)):
        parser.error(f"no runner at '{args.morb_run}': build the target morb-run, or name it with --morb-run")
    lua = shutil.which(args.lua)
    if lua is None:
        parser.error(f"'{args.lua}' not found: scripts/install-bench-deps.sh installs Lua 5.4")

    gnu_time = shutil.which("time", path="/usr/bin:/bin")
    pin = None
    taskset = shutil.which("taskset")
    if not args.no_pin and taskset is not None:
        cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))
        pin = (taskset, cpu)

    print(f"morb-run: {args.morb_run}")
    print(f"lua:      {lua}")
    print(f"runs:     {args.repetitions} of each side per program, interleaved; "
          + (f"pinned to core {pin[1]}" if pin else "not pinned") + f"; load average {os.getloadavg()[0]:.2f}")
    if gnu_time is None:
        print("memory:   not measured (no GNU time at /usr/bin/time; scripts/install-bench-deps.sh installs it)")
    print()
    header = f"{'program':<10} {'morb s':>8} {'lua s':>8} {'time x':>7}   {'morb MB':>8} {'lua MB':>8} {'mem x':>7}"
    print(header)
    print("-" * len(header))

    failed = False
    ratios = {}
    for name in chosen or PROGRAMS:
        m = measure(name, args.morb_run, lua, args.repetitions, pin, gnu_time)
        if m is None:
            failed = True
            print(f"{name:<10} failed (see above)")
            continue
        ratio = m.morb_seconds / m.lua_seconds
        ratios[name] = ratio
        memory = (f"{m.morb_peak_kb / m.lua_peak_kb:7.2f}" if m.morb_peak_kb and m.lua_peak_kb else f"{'n/a':>7}")
        print(f"{name:<10} {m.morb_seconds:8.3f} {m.lua_seconds:8.3f} {ratio:7.2f}   {megabytes(m.morb_peak_kb)} "
              f"{megabytes(m.lua_peak_kb)} {memory}", flush=True)
    print("-" * len(header))
    if ratios:
        print(f"geometric mean of the time ratios: {geometric_mean(ratios.values()):.2f} ({len(ratios)} programs)")
        groups = [(group, [ratios[name] for name in members if name in ratios]) for group, members in GROUPS.items()]
        if sum(1 for _, members in groups if members) > 1:
            for group, members in groups:
                if members:
                    print(f"  group {group}: {geometric_mean(members):.2f} ({len(members)} programs)")

    m = measure(STARTUP, args.morb_run, lua, args.startup_repetitions, pin, gnu_time)
    if m is None:
        failed = True
        print("start-up: failed (see above)")
    else:
        morb_ms, lua_ms = m.morb_seconds * 1000, m.lua_seconds * 1000
        print(f"start-up (a one-line program): morb-run {morb_ms:.1f} ms, lua {lua_ms:.1f} ms, "
              f"{morb_ms / lua_ms:.2f}x; peak RSS {megabytes(m.morb_peak_kb).strip()} MB against "
              f"{megabytes(m.lua_peak_kb).strip()} MB")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
