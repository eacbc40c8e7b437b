#!/usr/bin/env python3
"""Writes the list of functions morb-run runs, which its link places side by side.

morb-run is a command that starts often and runs briefly. The kernel maps a program's code in blocks of
neighbouring pages, so a run that touches a few hundred functions spread over the whole image keeps
most of the image resident. The functions a run touches (start-up, the compiler, the machine, what the
language's programs call) are listed here, one section name a line, and tools/morb_run/CMakeLists.txt
hands the list to the linker (gold's --section-ordering-file), which puts those functions first and
together. A function missing from the list only costs memory, never behaviour, so the list is written
again when the runner's paths change much:

    python3 scripts/morb_run_layout.py [--morb-run PATH] [--out tools/morb_run/run_path_sections.txt]

It runs morb-run under callgrind on each program of bench/lang_programs (the one-line start-up program
included) and lists every function of morb-run that ran: those the start-up runs first, then the
others, the most run first. Needs valgrind; takes some minutes.
"""

import argparse
import concurrent.futures
import glob
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_MORB_RUN = os.path.join(ROOT, "build", "release", "tools", "morb_run", "morb-run")
DEFAULT_OUT = os.path.join(ROOT, "tools", "morb_run", "run_path_sections.txt")
HEADER = ("# Sections of the functions a morb-run run touches, most run first (scripts/morb_run_layout.py "
          "writes this file).\n")


def functions_run(morb_run, program, work):
    """The mangled names of morb-run's functions that ran on `program`, with their instruction counts."""
    out = os.path.join(work, os.path.basename(program) + ".cg")
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + out, morb_run,
                    "--steps", "2", program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    counts = {}
    if not os.path.exists(out):
        return counts
    # callgrind_annotate's per-function lines: "  1,234 (..%)  file:function [object]".
    text = subprocess.run(["callgrind_annotate", "--threshold=100", out], capture_output=True, text=True).stdout
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 3 or not fields[0].replace(",", "").isdigit() or not line.rstrip().endswith("]"):
            continue
        if os.path.basename(morb_run) not in line.rsplit("[", 1)[1]:
            continue
        name = line.rsplit("[", 1)[0].strip().split(None, 2)[-1]
        name = name.rsplit(":", 1)[-1]  # after the source file; mangled names hold no colon
        if name.startswith("???"):
            continue
        counts[name] = counts.get(name, 0) + int(fields[0].replace(",", ""))
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--morb-run", default=DEFAULT_MORB_RUN)
    parser.add_argument("--out", default=DEFAULT_OUT)
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    programs = sorted(glob.glob(os.path.join(ROOT, "bench", "lang_programs", "*.morb")))
    totals = {}
    # What every run runs: the functions of the one-line start-up program.
    every_run = set()
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for program, counts in zip(programs, pool.map(lambda p: functions_run(args.morb_run, p, work), programs)):
            if os.path.basename(program) == "startup.morb":
                every_run.update(counts)
            for name, n in counts.items():
                totals[name] = totals.get(name, 0) + n
    if not totals:
        print("morb_run_layout: no function of morb-run ran (is valgrind installed?)", file=sys.stderr)
        return 1
    # The start-up's functions first, side by side (every run touches them, most only once), then the
    # rest, the most run first.
    names = sorted(totals, key=lambda name: (name not in every_run, -totals[name], name))
    with open(args.out, "w") as f:
        f.write(HEADER)
        # Every start runs the static initialisers; each is in a section of this prefix.
        f.write(".text.startup*\n")
        for name in names:
            f.write(".text." + name + "\n")
            # A complete-object constructor or destructor (C1, D1) is often an alias in the section of
            # the base-object one (C2, D2), which the section is named after.
            for complete, base in (("C1E", "C2E"), ("D1E", "D2E")):
                if complete in name:
                    f.write(".text." + name.replace(complete, base) + "\n")
    print("morb_run_layout: %d functions written to %s" % (len(names), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
