#!/usr/bin/env python3
"""The drawing benchmark against LOVE 11.4, in one run.

Both sides draw the same frame F times into a 1024x768 render target, headless on SDL's offscreen
driver: a clear, N filled rectangles and N outline circles of 24 segments, then one pixel read back
so that the GPU has finished. Our side is bench_draw_primitives of the release build (Google
Benchmark; the drawing goes through the built-in function table), LOVE's is bench/draw_love
(love.graphics.rectangle("fill", ...) and love.graphics.circle("line", ..., 24) into a Canvas). Each
side first draws 2 untimed frames. The sides take turns, once per repetition; the medians are
compared.

Printed: each side's time per frame (with the fastest and slowest run when repeated) and frames per
second, our vertices per second (the vertices
the primitives hand to the batch: 5 per filled rectangle, 25 per outline circle; LOVE builds other
vertices for the same shapes, so frames per second is the comparable figure), and the ratio of the
frame times (ours / LOVE's; below 1 means ours is faster).

    python3 bench/draw_peer.py [--frames 10] [--shapes 10000] [--repetitions 1] [--bench PATH] [--love love]

LOVE comes from scripts/install-bench-deps.sh. Exit status 0 when both sides ran, 1 otherwise.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_BENCH = os.path.join(ROOT, "build", "release", "bench", "bench_draw_primitives")
LOVE_GAME = os.path.join(HERE, "draw_love")
LOVE_LINE = re.compile(r"^love frames=(\d+) shapes=(\d+) seconds=([0-9.]+)", re.MULTILINE)


def headless_environment():
    env = dict(os.environ)
    env["SDL_VIDEODRIVER"] = "offscreen"
    env["SDL_AUDIODRIVER"] = "dummy"
    return env


def run(command):
    """Runs a side; its output, or exits with the reason when it failed."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, env=headless_environment(), timeout=600)
    text = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0:
        sys.stderr.write("%s failed (exit %d):\n%s\n" % (command[0], result.returncode, text))
        sys.exit(1)
    return text


def benchmark_run(bench, frames, arguments=()):
    """The one timed run of a Google Benchmark side asked for `frames` iterations (its JSON record), or
    exits when the report holds anything else."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        run([bench, "--frames", str(frames)] + list(arguments) +
            ["--benchmark_out=" + out.name, "--benchmark_out_format=json"])
        with open(out.name) as f:
            report = json.load(f)
    runs = [b for b in report["benchmarks"] if b.get("run_type") == "iteration"]
    if len(runs) != 1 or runs[0]["iterations"] != frames:
        sys.stderr.write("unexpected report from %s\n" % bench)
        sys.exit(1)
    return runs[0]


def seconds_per_iteration(record):
    return record["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[record["time_unit"]]


def both_sides(bench, love):
    """LOVE's path when both our benchmark and LOVE are there; None, with the reason written, otherwise."""
    if not os.access(bench, os.X_OK):
        sys.stderr.write("no %s: build the release configuration first\n" % bench)
        return None
    binary = shutil.which(love)
    if binary is None:
        sys.stderr.write("no %s: bash scripts/install-bench-deps.sh installs LOVE 11.4\n" % love)
    return binary


def ours(bench, frames, shapes):
    """(seconds per frame, vertices per second) of one run of our side."""
    record = benchmark_run(bench, frames, ["--shapes", str(shapes)])
    return seconds_per_iteration(record), record["vertices/s"]


def love(binary, frames, shapes):
    """Seconds per frame of one run of LOVE's side."""
    text = run([binary, LOVE_GAME, "--frames", str(frames), "--shapes", str(shapes)])
    match = LOVE_LINE.search(text)
    if not match or int(match.group(1)) != frames or int(match.group(2)) != shapes:
        sys.stderr.write("unexpected output from LOVE:\n%s\n" % text)
        sys.exit(1)
    return float(match.group(3)) / frames


def positive(text):
    n = int(text)
    if n < 1:
        raise argparse.ArgumentTypeError("needs a number of 1 or more")
    return n


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=positive, default=10)
    parser.add_argument("--shapes", type=positive, default=10000)
    parser.add_argument("--repetitions", type=positive, default=1)
    parser.add_argument("--bench", default=DEFAULT_BENCH)
    parser.add_argument("--love", default="love")
    args = parser.parse_args()

    love_binary = both_sides(args.bench, args.love)
    if love_binary is None:
        return 1

    our_frames, our_vertices, love_frames = [], [], []
    for _ in range(args.repetitions):
        seconds, vertices = ours(args.bench, args.frames, args.shapes)
        our_frames.append(seconds)
        our_vertices.append(vertices)
        love_frames.append(love(love_binary, args.frames, args.shapes))

    ours_s = statistics.median(our_frames)
    love_s = statistics.median(love_frames)
    print("%d frames of %d filled rectangles and %d outline circles (24 segments), 1024x768 target, "
          "median of %d" % (args.frames, args.shapes, args.shapes, args.repetitions))
    spread = lambda times: ("  (runs %.1f-%.1f ms)" % (min(times) * 1e3, max(times) * 1e3)
                            if len(times) > 1 else "")
    print("  ours  %8.1f ms/frame  %6.2f frames/s  %.2fM vertices/s%s"
          % (ours_s * 1e3, 1.0 / ours_s, statistics.median(our_vertices) / 1e6, spread(our_frames)))
    print("  LOVE  %8.1f ms/frame  %6.2f frames/s%s" % (love_s * 1e3, 1.0 / love_s, spread(love_frames)))
    print("  frame time ratio ours / LOVE = %.2f" % (ours_s / love_s))
    return 0


if __name__ == "__main__":
    sys.exit(main())
