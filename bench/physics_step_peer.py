#!/usr/bin/env python3
"""The physics step benchmark against LOVE 11.4's love.physics, in one run.

Both sides build the same scene (1,000 boxes and 200 circles falling into a container of a floor and
two walls) and step it 600 times at 1/60 s with 10 velocity and 10 position iterations: our side is
bench_physics_step of the release build (the physics world as a game drives it: bodies bound from
fixture definitions, a frame of the world per step and its contacts taken off the stack), LOVE's is
bench/physics_step_love (World:update). The sides take turns, once per repetition; the medians of the
milliseconds per step are compared.

Printed: each side's milliseconds per step (with the fastest and slowest run when repeated) and the
ratio (ours / LOVE's; below 1 means ours is faster).

    python3 bench/physics_step_peer.py [--repetitions 3] [--steps 600] [--bench PATH] [--love love]

LOVE comes from scripts/install-bench-deps.sh. Exit status 0 when both sides ran, 1 otherwise.
"""

import argparse
import os
import re
import statistics
import sys

import draw_peer

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_BENCH = os.path.join(ROOT, "build", "release", "bench", "bench_physics_step")
LOVE_GAME = os.path.join(HERE, "physics_step_love")
LINE = re.compile(r"^(dorevu|love) steps=(\d+) bodies=(\d+) seconds=[0-9.]+ ms_per_step=([0-9.]+) awake=(\d+)",
                  re.MULTILINE)


def side(command, name, steps):
    """Milliseconds per step and bodies awake at the end of one run of a side."""
    text = draw_peer.run(command + ["--steps", str(steps)])
    match = LINE.search(text)
    if not match or match.group(1) != name or int(match.group(2)) != steps:
        sys.stderr.write("unexpected output from %s:\n%s\n" % (command[0], text))
        sys.exit(1)
    return float(match.group(4)), int(match.group(5))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repetitions", type=draw_peer.positive, default=3)
    parser.add_argument("--steps", type=draw_peer.positive, default=600)
    parser.add_argument("--bench", default=DEFAULT_BENCH)
    parser.add_argument("--love", default="love")
    args = parser.parse_args()

    love_binary = draw_peer.both_sides(args.bench, args.love)
    if love_binary is None:
        return 1

    ours, theirs = [], []
    for _ in range(args.repetitions):
        ours.append(side([args.bench], "dorevu", args.steps))
        theirs.append(side([love_binary, LOVE_GAME], "love", args.steps))
    for label, runs in (("dorevu", ours), ("love  ", theirs)):
        times = [t for t, _ in runs]
        print("%s  %.3f ms per step (%.3f .. %.3f), %d bodies awake at the end" %
              (label, statistics.median(times), min(times), max(times), runs[-1][1]))
    ratio = statistics.median([t for t, _ in ours]) / statistics.median([t for t, _ in theirs])
    print("ratio dorevu / love = %.2f" % ratio)
    return 0


if __name__ == "__main__":
    sys.exit(main())
