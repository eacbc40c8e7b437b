#!/usr/bin/env python3
"""The sprite benchmark against LOVE 11.4, in one run.

Both sides draw the same frame F times into a 1024x768 render target, headless on SDL's offscreen
driver: a clear, then N moving sprites (32x32 frames of one 16-frame sprite on one 256x64 texture page,
each sprite at its own position and step), then one pixel read back so that the GPU has finished.
Our side is bench_draw_sprites of the release build (Google Benchmark; draw_sprite_ext through the
built-in function table), LOVE's is bench/draw_sprites_love (love.graphics.draw of an image with a quad
per frame into a Canvas). Each side first draws 2 untimed frames. The sides take turns, once per
repetition; the medians are compared.

Printed: each side's time per frame (with the fastest and slowest run when repeated) and frames per
second, and the ratio of the frame times (ours / LOVE's; below 1 means ours is faster).

    python3 bench/draw_sprites_peer.py [--frames 10] [--sprites 10000] [--repetitions 1] [--bench PATH] [--love love]

LOVE comes from scripts/install-bench-deps.sh. Exit status 0 when both sides ran, 1 otherwise.
"""

import argparse
import os
import statistics
import sys

import draw_peer

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_BENCH = os.path.join(ROOT, "build", "release", "bench", "bench_draw_sprites")
LOVE_GAME = os.path.join(HERE, "draw_sprites_love")


def ours(bench, frames, sprites):
    """Seconds per frame of one run of our side."""
    return draw_peer.seconds_per_iteration(draw_peer.benchmark_run(bench, frames, ["--shapes", str(sprites)]))


def love(binary, frames, sprites):
    """Seconds per frame of one run of LOVE's side."""
    text = draw_peer.run([binary, LOVE_GAME, "--frames", str(frames), "--shapes", str(sprites)])
    match = draw_peer.LOVE_LINE.search(text)
    if not match or int(match.group(1)) != frames or int(match.group(2)) != sprites:
        sys.stderr.write("unexpected output from LOVE:\n%s\n" % text)
        sys.exit(1)
    return float(match.group(3)) / frames


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=draw_peer.positive, default=10)
    parser.add_argument("--sprites", type=draw_peer.positive, default=10000)
    parser.add_argument("--repetitions", type=draw_peer.positive, default=1)
    parser.add_argument("--bench", default=DEFAULT_BENCH)
    parser.add_argument("--love", default="love")
    args = parser.parse_args()

    love_binary = draw_peer.both_sides(args.bench, args.love)
    if love_binary is None:
        return 1

    our_frames, love_frames = [], []
    for _ in range(args.repetitions):
        our_frames.append(ours(args.bench, args.frames, args.sprites))
        love_frames.append(love(love_binary, args.frames, args.sprites))

    ours_s = statistics.median(our_frames)
    love_s = statistics.median(love_frames)
    print("%d frames of %d moving sprites (32x32, one texture page), 1024x768 target, median of %d"
          % (args.frames, args.sprites, args.repetitions))
    spread = lambda times: ("  (runs %.1f-%.1f ms)" % (min(times) * 1e3, max(times) * 1e3)
                            if len(times) > 1 else "")
    print("  ours  %8.1f ms/frame  %6.2f frames/s  %.2fM sprites/s%s"
          % (ours_s * 1e3, 1.0 / ours_s, args.sprites / ours_s / 1e6, spread(our_frames)))
    print("  LOVE  %8.1f ms/frame  %6.2f frames/s%s" % (love_s * 1e3, 1.0 / love_s, spread(love_frames)))
    print("  frame time ratio ours / LOVE = %.2f" % (ours_s / love_s))
    return 0


if __name__ == "__main__":
    sys.exit(main())
