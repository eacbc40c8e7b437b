#!/usr/bin/env python3
"""Start to first frame: dorevu on M-ORB's data file against a bare SDL and OpenGL window program, in
one run.

Each side is started as a process on SDL's offscreen driver; the time runs from the start of the
process until it writes "first-frame" on its standard output, which it does once its first frame has
been presented:
  - ours, bench_first_frame_dorevu: the dorevu program (Dorevu_Main with M-ORB's code linked in) on
    build/release/game/morb.win; it writes the line when the second pass of its main loop begins;
  - the bare one, bench_first_frame_bare: SDL_Init, a 576x512 window with a GL 3.3 core context, one
    cleared frame swapped and finished (SDL is all it links).
The sides take turns, once per repetition; the first run of each is a warm-up that is not counted.
Printed: each side's median, fastest and slowest time in milliseconds, and the ratio of the medians
(ours / bare; the target is at most 2).

    python3 bench/first_frame.py [--repetitions 15] [--build build/release]

Exit status 0 when both sides ran, 1 otherwise.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def time_to_first_frame(command, environment):
    """Seconds from the process start to its "first-frame" line; None when it never wrote it."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment,
                               cwd=ROOT)
    seen = None
    for line in process.stdout:
        if line.strip() == b"first-frame":
            seen = time.monotonic() - start
            break
    process.stdout.close()
    process.wait()
    return seen


def describe(name, times):
    ms = [t * 1000.0 for t in times]
    return "%-8s median %7.2f ms  fastest %7.2f ms  slowest %7.2f ms  (%d runs)" % (
        name, statistics.median(ms), min(ms), max(ms), len(ms))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=15)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    args = parser.parse_args()

    ours = [os.path.join(args.build, "bench", "bench_first_frame_dorevu"), "-game",
            os.path.join(args.build, "game", "morb.win")]
    bare = [os.path.join(args.build, "bench", "bench_first_frame_bare"), "576", "512"]
    for path in (ours[0], bare[0], ours[2]):
        if not os.path.exists(path):
            print("missing: %s (build the release configuration first)" % path, file=sys.stderr)
            return 1
    environment = dict(os.environ)
    environment["SDL_VIDEODRIVER"] = "offscreen"

    times = {"dorevu": [], "bare": []}
    for repetition in range(args.repetitions + 1):
        for name, command in (("dorevu", ours), ("bare", bare)):
            t = time_to_first_frame(command, environment)
            if t is None:
                print("%s wrote no first frame" % name, file=sys.stderr)
                return 1
            if repetition > 0:
                times[name].append(t)

    print(describe("dorevu", times["dorevu"]))
    print(describe("bare", times["bare"]))
    ratio = statistics.median(times["dorevu"]) / statistics.median(times["bare"])
    print("ratio (dorevu / bare, medians): %.2f  (target: at most 2)" % ratio)
    return 0


if __name__ == "__main__":
    sys.exit(main())
