#!/usr/bin/env python3
"""What a frame of drawing costs the game, against LOVE 11.4 drawing the same scene.

Both run in a window of 576 x 512 on a virtual X display (Xvfb, bench/virtual_display.py) with SDL's
dummy audio driver. The game (build/release/game/dorevu with its data beside it) is given a program
through the clipboard as the player would (the program's JSON exchange text put on the clipboard with
xclip, Ctrl+O to load it, F5 to run it); the program draws a scene (SCENES below) of K shapes of each
kind every frame on the 128 x 128 screen. LOVE (bench/frame_cost_love --scene NAME) draws the same
scene with the same formulas and colours into a 128 x 128 canvas shown four times its size. Each side draws
its frame number along the top of the picture as 16 cells (bit 0 first), which this script reads off
the virtual screen to see that the scene runs. Frames are counted as presented on both sides: a small
library put in front of SDL_GL_SwapWindow with LD_PRELOAD (bench/presents.py) counts the calls. The
presented frames over the measured seconds give the frame rate, the processor time of the whole
process (all its threads) over the same seconds divided by those frames gives the CPU milliseconds per
frame. Both sides run with the same glibc heap settings (GLIBC_TUNABLES: the trim and mmap thresholds
the game sets for itself), LOVE's best case; with --cpus both, and the X server they draw
through, are pinned to the same cores (taskset).

For each scene and K = 10, 100 and 1000 the two sides take turns, the game first, for the given number of pairs
(3 by default); the medians are printed with the ratios game / LOVE (CPU per frame: below 1 means
the game spends less; frame rate: both aim at 60). The main thread's share is printed in brackets
beside each CPU figure and ratio. With --against GAME a second build of the game takes LOVE's place,
for before/after comparisons of a change.

    python3 bench/frame_cost.py [--pairs 3] [--seconds 5] [--shapes 10,100,1000] [--cpus 4-7]
                                [--scenes shapes,random,scroll,outlines,mixed] [--game PATH] [--love love]
                                [--against GAME]

The game runs with the shortened pass list unless DOREVU_FULL_PASSES=1 is in the environment (which
reaches the game, not LOVE).

Needs Xvfb, xdotool and xclip (scripts/install-deps.sh) and LOVE (scripts/install-bench-deps.sh).
Run by hand; no test runs it.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

from presents import HEAP_TUNABLES, PresentCounter
from virtual_display import VirtualDisplay

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_GAME = os.path.join(ROOT, "build", "release", "game", "dorevu")
LOVE_SCENE = os.path.join(HERE, "frame_cost_love")
TICKS = os.sysconf("SC_CLK_TCK")
# The picture sits 32 window pixels from the left (the border), four window pixels a picture pixel;
# counter cell b covers picture pixels 4b to 4b + 3 of rows 0 to 3.
BORDER, SCALE, CELL, BITS = 32, 4, 4, 16


# The frame number along the top: 16 cells of 4 x 4 picture pixels, bit 0 first, colour 7 for a one.
COUNTER_LINES = [
    "  var f = frame;",
    "  for (var b = 0; b < 16; b = b + 1) {",
    "    var c = 0;",
    "    if (f % 2 == 1) c = 7;",
    "    rect(b * 4, 0, b * 4 + 3, 3, c, false);",
    "    f = floor(f / 2);",
    "  }",
]

# The scenes: a name, what it draws, and the lines of the game's draw function (K is a global). The
# scenes after the first are written as a player would write them from the console's manual alone:
# random places and colours with irand, the screen cleared with a rectangle, the frame number drawn
# last. bench/frame_cost_love draws each with the same formulas (its own random numbers).
SCENES = {
    "shapes": ("K filled rectangles, K filled circles and K texts at fixed places", COUNTER_LINES + [
        "  for (var i = 0; i < K; i = i + 1) {",
        "    var x = (i * 37) % 120; var y = 6 + (i * 53) % 112;",
        "    rect(x, y, x + 6, y + 4, 1 + i % 15, false);",
        "  }",
        "  for (var i = 0; i < K; i = i + 1)",
        "    circle(4 + (i * 29) % 120, 10 + (i * 41) % 110, 2 + i % 5, 1 + (i + 5) % 15, false);",
        "  for (var i = 0; i < K; i = i + 1)",
        "    text((i * 23) % 100, 6 + (i * 31) % 116, 1 + (i + 9) % 15, \"M-ORB\");",
    ]),
    "random": ("a clear, K filled 8 x 6 rectangles, K filled circles of radius 6 and K three-letter texts at "
               "random places in random colours 1 to 15", [
        "  rect(0, 0, 127, 127, 0, false);",
        "  for (var i = 0; i < K; i = i + 1) {",
        "    var x = irand(120); var y = 6 + irand(116);",
        "    rect(x, y, x + 7, y + 5, 1 + irand(14), false);",
        "  }",
        "  for (var i = 0; i < K; i = i + 1)",
        "    circle(irand(127), 12 + irand(115), 6, 1 + irand(14), false);",
        "  for (var i = 0; i < K; i = i + 1)",
        "    text(irand(116), 6 + irand(116), 1 + irand(14), \"ABC\");",
    ] + COUNTER_LINES),
    "scroll": ("a clear, a map of 17 x 16 tiles of 8 x 8 scrolling a pixel a frame, and K sprites (a body, "
               "two eyes and a shadow) moving across it", [
        "  rect(0, 0, 127, 127, 0, false);",
        "  var s = frame % 8; var t = floor(frame / 8);",
        "  for (var ty = 0; ty < 16; ty = ty + 1) {",
        "    for (var tx = 0; tx < 17; tx = tx + 1) {",
        "      var x = tx * 8 - s; var y = ty * 8;",
        "      var c = 1 + ((tx + t) * 7 + ty * 3) % 5;",
        "      rect(x, y, x + 7, y + 7, c, false);",
        "      rect(x + 1, y + 1, x + 2, y + 2, c + 5, false);",
        "    }",
        "  }",
        "  for (var i = 0; i < K; i = i + 1) {",
        "    var x = (i * 37 + frame * (1 + i % 3)) % 140 - 8; var y = 8 + (i * 53) % 112;",
        "    circle(x + 4, y + 8, 3, 5, false);",
        "    rect(x, y, x + 7, y + 7, 8 + i % 8, false);",
        "    rect(x + 1, y + 2, x + 2, y + 3, 7, false);",
        "    rect(x + 5, y + 2, x + 6, y + 3, 7, false);",
        "  }",
    ] + COUNTER_LINES),
    "outlines": ("a clear, K rectangle outlines, K circle outlines and K lines one pixel wide (half across, half "
                 "down), random places, sizes and colours", [
        "  rect(0, 0, 127, 127, 0, false);",
        "  for (var i = 0; i < K; i = i + 1) {",
        "    var x = irand(110); var y = 6 + irand(106);",
        "    rect(x, y, x + 2 + irand(16), y + 2 + irand(10), 1 + irand(14), true);",
        "  }",
        "  for (var i = 0; i < K; i = i + 1) {",
        "    var r = 1 + irand(9);",
        "    circle(irand(127), 6 + r + irand(121 - r), r, 1 + irand(14), true);",
        "  }",
        "  for (var i = 0; i < K; i = i + 1) {",
        "    var x = irand(127); var y = 6 + irand(121); var n = irand(30);",
        "    if (i % 2 == 0) rect(x, y, x + n, y, 1 + irand(14), false);",
        "    else rect(x, y, x, y + n, 1 + irand(14), false);",
        "  }",
    ] + COUNTER_LINES),
    "mixed": ("a clear, the colours of screen slots 8 to 15 changed every frame, and K times in turn a filled "
              "rectangle, a two-letter text, a circle outline and a rectangle outline, each in a colour of "
              "its own (every draw changes colour, kind and texture)", [
        "  for (var j = 8; j < 16; j = j + 1) plte(j, 1 + (floor(frame / 4) + j) % 15);",
        "  rect(0, 0, 127, 127, 0, false);",
        "  for (var i = 0; i < K; i = i + 1) {",
        "    var x = irand(116); var y = 6 + irand(110);",
        "    rect(x, y, x + 5, y + 5, 1 + irand(14), false);",
        "    text(x + 2, y + 3, 1 + irand(14), \"HI\");",
        "    circle(x + 6, y + 6, 3, 1 + irand(14), true);",
        "    rect(x + 1, y + 7, x + 9, y + 11, 1 + irand(14), true);",
        "  }",
    ] + COUNTER_LINES),
}


def program_text(scene, shapes):
    """The exchange text (JSON) of the game's program for a scene with K = shapes."""
    lines = [
        "var K = %d;" % shapes,
        "var frame = 0;",
        "fun update() { frame = frame + 1; }",
        "fun draw() {",
    ] + SCENES[scene][1] + ["}"]
    return json.dumps([lines])


def cpu_seconds(pid, thread=None):
    """User and system time so far of the whole process, or of one of its threads."""
    path = "/proc/%d/stat" % pid if thread is None else "/proc/%d/task/%d/stat" % (pid, thread)
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.strip()


def press(env, *keys):
    """Holds the keys down over a few frames (the game reads held modifiers once a step), then lets go."""
    for key in keys:
        xdotool(env, "keydown", key)
    time.sleep(0.2)
    for key in reversed(keys):
        xdotool(env, "keyup", key)


def find_window(env, name, child, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if child.poll() is not None:
            raise RuntimeError("%s ended (status %d) before its window appeared" % (name, child.returncode))
        found = xdotool(env, "search", "--name", name)
        if found:
            return found.split()[0]
        time.sleep(0.25)
    raise RuntimeError("no window named %s appeared" % name)


def window_origin(env, window):
    for line in xdotool(env, "getwindowgeometry", window).splitlines():
        line = line.strip()
        if line.startswith("Position:"):
            x, y = line.split()[1].split(",")
            return int(x), int(y)
    raise RuntimeError("no position for window %s" % window)


def read_counter(display, origin):
    """The frame number the picture shows; read until two readings agree (a frame may be half drawn)."""
    def once():
        screen = display.screen()
        value = 0
        for b in range(BITS):
            x = origin[0] + BORDER + (b * CELL + CELL // 2) * SCALE
            y = origin[1] + (CELL // 2) * SCALE
            r, g, bl = display.pixel(x, y, screen)
            if r + g + bl > 384:
                value |= 1 << b
        return value
    previous = once()
    for _ in range(50):
        current = once()
        if current == previous:
            return current
        previous = current
        time.sleep(0.002)
    return previous


def measure(display, origin, pid, seconds, counter):
    """(CPU ms per frame, of it the main thread's, frames per second) over the given seconds, frames as
    presented. The main thread runs the program and hands the driver its work; the rest is mostly the
    software rasteriser's threads."""
    d0 = read_counter(display, origin)
    f0, c0, m0, t0 = counter.read(), cpu_seconds(pid), cpu_seconds(pid, pid), time.monotonic()
    time.sleep(seconds)
    f1, c1, m1, t1 = counter.read(), cpu_seconds(pid), cpu_seconds(pid, pid), time.monotonic()
    if read_counter(display, origin) == d0:
        raise RuntimeError("the picture's frame number did not change")
    frames = f1 - f0
    if frames == 0:
        raise RuntimeError("no frame was presented")
    return 1000.0 * (c1 - c0) / frames, 1000.0 * (m1 - m0) / frames, frames / (t1 - t0)


def stop(child, sig):
    if child.poll() is None:
        child.send_signal(sig)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def wait_running(display, origin, what):
    """Waits until the frame number moves: the scene runs."""
    deadline = time.monotonic() + 30
    first = read_counter(display, origin)
    while time.monotonic() < deadline:
        time.sleep(0.5)
        if read_counter(display, origin) != first:
            return
    raise RuntimeError("%s: the scene's frame number does not move" % what)


# Starts of the game tried before giving up: now and then, on a machine under load, the virtual
# display refuses the game its window and the game ends before showing one.
START_TRIES = 3


def start_game(game, env, pin):
    """The running game and its window; a start whose game ends before its window appears is tried again."""
    for attempt in range(1, START_TRIES + 1):
        # SIGINT ends the game in order; a shell that starts this in the background leaves it ignored.
        child = subprocess.Popen(pin + [game], env=env, cwd=os.path.dirname(game), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        try:
            return child, find_window(env, "^M-ORB", child)
        except RuntimeError as error:
            ended = child.poll() is not None
            stop(child, signal.SIGINT)
            if not ended or attempt == START_TRIES:
                raise
            sys.stderr.write("%s; starting the game again\n" % error)


def run_game(display, game, scene, shapes, seconds, warmup, counter, pin):
    env = counter.environment(display.environment())
    env["SDL_AUDIODRIVER"] = "dummy"
    child, window = start_game(game, env, pin)
    clipboard = None
    try:
        time.sleep(4)  # the fade-in, then the IDE
        clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clipboard.stdin.write(program_text(scene, shapes).encode())
        clipboard.stdin.close()
        time.sleep(0.5)
        xdotool(env, "windowfocus", "--sync", window)
        press(env, "ctrl", "o")
        time.sleep(1)
        press(env, "F5")
        origin = window_origin(env, window)
        wait_running(display, origin, "game")
        time.sleep(warmup)
        return measure(display, origin, child.pid, seconds, counter)
    finally:
        if clipboard is not None:
            stop(clipboard, signal.SIGTERM)
        stop(child, signal.SIGINT)


def run_love(display, love, scene, shapes, seconds, warmup, counter, pin):
    env = counter.environment(display.environment())
    env.pop("DOREVU_FULL_PASSES", None)
    env["SDL_AUDIODRIVER"] = "dummy"
    child = subprocess.Popen(pin + [love, LOVE_SCENE, "--scene", scene, "--shapes", str(shapes)], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(env, "^frame cost$", child)
        origin = window_origin(env, window)
        wait_running(display, origin, "LOVE")
        time.sleep(warmup)
        return measure(display, origin, child.pid, seconds, counter)
    finally:
        # Nothing of LOVE's side needs an orderly end.
        stop(child, signal.SIGKILL)


def positive(text):
    n = int(text)
    if n < 1:
        raise argparse.ArgumentTypeError("needs a number of 1 or more")
    return n


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pairs", type=positive, default=3)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--warmup", type=float, default=2.0)
    parser.add_argument("--shapes", default="10,100,1000")
    parser.add_argument("--scenes", default=",".join(SCENES), help="of " + ", ".join(SCENES))
    parser.add_argument("--game", default=DEFAULT_GAME)
    parser.add_argument("--love", default="love")
    parser.add_argument("--cpus", default="", help="pin both sides and Xvfb to these cores (taskset -c)")
    parser.add_argument("--against", default="", metavar="GAME",
                        help="another build of the game as the peer instead of LOVE (a before/after comparison)")
    args = parser.parse_args()
    # The games start in their own folders (their data lies beside them).
    args.game = os.path.abspath(args.game)
    args.against = os.path.abspath(args.against) if args.against else ""
    counts = [positive(k) for k in args.shapes.split(",")]
    scenes = args.scenes.split(",")
    for scene in scenes:
        if scene not in SCENES:
            parser.error("no scene %s (there are %s)" % (scene, ", ".join(SCENES)))

    if not os.access(args.game, os.X_OK):
        sys.stderr.write("no %s: build the release configuration first\n" % args.game)
        return 1
    love = None
    if args.against:
        if not os.access(args.against, os.X_OK):
            sys.stderr.write("no %s to compare with\n" % args.against)
            return 1
    else:
        love = shutil.which(args.love)
        if love is None:
            sys.stderr.write("no %s: bash scripts/install-bench-deps.sh installs LOVE 11.4\n" % args.love)
            return 1
    pin = []
    if args.cpus:
        if shutil.which("taskset") is None:
            sys.stderr.write("no taskset for --cpus\n")
            return 1
        pin = ["taskset", "-c", args.cpus]
    for tool in ("xdotool", "xclip"):
        if shutil.which(tool) is None:
            sys.stderr.write("no %s: bash scripts/install-deps.sh installs it\n" % tool)
            return 1

    print("scenes on a 128 x 128 picture shown in 576 x 512; median of %d pairs of %.0f s; frames as presented; "
          "%s; %s; load %s"
          % (args.pairs, args.seconds, "GLIBC_TUNABLES=" + HEAP_TUNABLES,
             "pinned to cores " + args.cpus if args.cpus else "not pinned", os.getloadavg()[0]))
    print("game passes: %s" % ("full (DOREVU_FULL_PASSES)" if os.environ.get("DOREVU_FULL_PASSES", "0") not in ("", "0")
                               else "shortened"))
    counter = PresentCounter()
    try:
        with VirtualDisplay(pin=pin) as display:
            for scene in scenes:
                print("\n%s: %s" % (scene, SCENES[scene][0]))
                print("%6s  %31s  %31s  %23s" % ("K", "game ms CPU/frame (main)  fps",
                                                  ("other" if args.against else "LOVE") + " ms CPU/frame (main)  fps",
                                                  "ratio CPU (main)  fps"))
                for k in counts:
                    run_k(display, args, love, scene, k, counter, pin)
    finally:
        counter.close()
    return 0


def run_k(display, args, love, scene, k, counter, pin):
    """The pairs for one K, the game first in each, and the line of their medians."""
    ours, theirs = [], []
    for _ in range(args.pairs):
        ours.append(run_game(display, args.game, scene, k, args.seconds, args.warmup, counter, pin))
        if args.against:
            theirs.append(run_game(display, args.against, scene, k, args.seconds, args.warmup, counter, pin))
        else:
            theirs.append(run_love(display, love, scene, k, args.seconds, args.warmup, counter, pin))
    g_cpu, g_main, g_fps = (statistics.median(m[i] for m in ours) for i in range(3))
    l_cpu, l_main, l_fps = (statistics.median(m[i] for m in theirs) for i in range(3))
    print("%6d  %14.2f (%6.2f)  %6.1f  %14.2f (%6.2f)  %6.1f  %8.2f (%4.2f)  %6.2f  (load %.1f)"
          % (k, g_cpu, g_main, g_fps, l_cpu, l_main, l_fps, g_cpu / l_cpu, g_main / l_main, g_fps / l_fps,
             os.getloadavg()[0]))
    sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
