#!/usr/bin/env python3
"""The particle benchmark against LOVE 11.4's ParticleSystem, in one run.

Both sides keep about 100,000 particles of three kinds alive (sparks and glows streamed, smoke burst
every step; the glows additive and pulled by gravity) and draw them F times into a 1024x768 render
target, headless on SDL's offscreen driver, after 100 untimed steps. Our side is bench_particles of the
release build (one particle system with three types and three emitters), LOVE's is
bench/particles_love (a ParticleSystem per kind, since a LOVE system draws one texture, with the same
64x64 pictures). Each frame's update and its drawing (a clear, the particles, one pixel read back so
that the GPU has finished) are timed apart. The sides take turns, once per repetition; the medians are
compared.

Printed: each side's update and draw milliseconds per frame and its live particles, and the ratios
ours / LOVE's (below 1 means ours is faster).

    python3 bench/particles_peer.py [--frames 10] [--repetitions 3] [--bench PATH] [--love love]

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
DEFAULT_BENCH = os.path.join(ROOT, "build", "release", "bench", "bench_particles")
LOVE_GAME = os.path.join(HERE, "particles_love")
LOVE_LINE = re.compile(r"^love frames=(\d+) particles=(\d+) update=([0-9.]+) draw=([0-9.]+)", re.MULTILINE)


def ours(bench, frames):
    """(update s, draw s, particles) per frame of one run of our side."""
    record = draw_peer.benchmark_run(bench, frames)
    return record["update_ms"] / 1e3, record["draw_ms"] / 1e3, int(record["particles"])


def love(binary, frames):
    """(update s, draw s, particles) per frame of one run of LOVE's side."""
    text = draw_peer.run([binary, LOVE_GAME, "--frames", str(frames)])
    match = LOVE_LINE.search(text)
    if not match or int(match.group(1)) != frames:
        sys.stderr.write("unexpected output from LOVE:\n%s\n" % text)
        sys.exit(1)
    return float(match.group(3)) / frames, float(match.group(4)) / frames, int(match.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=draw_peer.positive, default=10)
    parser.add_argument("--repetitions", type=draw_peer.positive, default=3)
    parser.add_argument("--bench", default=DEFAULT_BENCH)
    parser.add_argument("--love", default="love")
    args = parser.parse_args()

    love_binary = draw_peer.both_sides(args.bench, args.love)
    if love_binary is None:
        return 1

    our_runs, love_runs = [], []
    for _ in range(args.repetitions):
        our_runs.append(ours(args.bench, args.frames))
        love_runs.append(love(love_binary, args.frames))

    def medians(runs):
        return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs), runs[-1][2]

    our_update, our_draw, our_count = medians(our_runs)
    love_update, love_draw, love_count = medians(love_runs)
    print("%d frames of about 100,000 particles (three kinds, streams and bursts), 1024x768 target, median of %d"
          % (args.frames, args.repetitions))
    print("  ours  update %7.2f ms/frame  draw %8.1f ms/frame  %d particles" % (our_update * 1e3, our_draw * 1e3, our_count))
    print("  LOVE  update %7.2f ms/frame  draw %8.1f ms/frame  %d particles" % (love_update * 1e3, love_draw * 1e3, love_count))
    print("  ratio ours / LOVE: update %.2f, draw %.2f, together %.2f"
          % (our_update / love_update, our_draw / love_draw, (our_update + our_draw) / (love_update + love_draw)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
