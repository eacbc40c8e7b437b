#!/usr/bin/env python3
"""CPU use of the idle game: starts the built program (build/release/game/dorevu with M-ORB's data
beside it) on SDL's offscreen video driver and the dummy audio driver, gives it no input, ends it after
the given seconds (10 by default) with SIGINT, and prints the processor time it used as a share of one
core. The game shows the IDE after its fade-in, so this is the cost of the IDE waiting for the player.

Its peers, measured in the same run on the same drivers, keep a 128 x 128 picture scaled four times in
a window of the same size (576 x 512) at 60 frames a second:
  - LOVE 11.4 (bench/idle_love, a static canvas; scripts/install-bench-deps.sh installs LOVE), when
    `love` is on the path. It is ended with SIGKILL: nothing of it needs an orderly end;
  - a bare SDL and GL program (build/release/bench/bench_idle_bare), when built: what any program pays
    to show that picture on the same driver.
The ratios game / peer are printed.

With --x11 all of them run in a window on a virtual X display (Xvfb, bench/virtual_display.py) instead,
as a player's window is shown (the X server's own work is not counted). With --pairs N the game and
LOVE take turns N times and the medians are printed (the bare window runs once). With --cpus all run
pinned to those cores (taskset), the virtual display's server too. All run with the same glibc heap settings (GLIBC_TUNABLES, see
bench/presents.py), and the frames each presents (SDL_GL_SwapWindow calls) are counted and printed as
frames a second. The game runs with the shortened pass list unless DOREVU_FULL_PASSES=1 is set.

Usage: python3 bench/idle_cpu.py [--x11] [--pairs N] [--cpus LIST] [seconds] [program]"""
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import time

from presents import HEAP_TUNABLES, PresentCounter
from virtual_display import VirtualDisplay

COUNTER = None
PIN = []


def measure(command, seconds, env, stop=signal.SIGINT):
    """Runs the command for the given seconds, ends it with `stop` and returns (cpu, wall, user, system,
    presented frames a second)."""
    command = PIN + command
    env = COUNTER.environment(env)
    presents = COUNTER.read()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    # A shell that starts this in the background leaves SIGINT ignored, and children keep that: the
    # child gets the default back, so that the game's own handler is installed and ends it in order.
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        child.wait(timeout=seconds)
        sys.exit("%s ended by itself after %.1f s (status %d)"
                 % (command[0], time.monotonic() - start, child.returncode))
    except subprocess.TimeoutExpired:
        pass
    child.send_signal(stop)
    try:
        child.wait(timeout=10)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    user = after.ru_utime - before.ru_utime
    system = after.ru_stime - before.ru_stime
    return user + system, wall, user, system, (COUNTER.read() - presents) / wall


def report(name, figures):
    cpu, wall, user, system, fps = figures
    print("%s: %.2f s of processor time in %.2f s: %.1f%% of one core (user %.2f s, system %.2f s), "
          "%.1f frames/s presented" % (name, cpu, wall, 100.0 * cpu / wall, user, system, fps))
    sys.stdout.flush()
    return cpu / wall


def main():
    global COUNTER, PIN
    arguments = sys.argv[1:]
    x11 = "--x11" in arguments
    arguments = [a for a in arguments if a != "--x11"]
    pairs = 1
    if "--pairs" in arguments:
        at = arguments.index("--pairs")
        pairs = max(1, int(arguments[at + 1]))
        del arguments[at:at + 2]
    if "--cpus" in arguments:
        at = arguments.index("--cpus")
        PIN = ["taskset", "-c", arguments[at + 1]]
        del arguments[at:at + 2]
    print("%s; %s; load %.1f; game passes %s" % (
        "GLIBC_TUNABLES=" + HEAP_TUNABLES, "pinned: " + " ".join(PIN) if PIN else "not pinned", os.getloadavg()[0],
        "full (DOREVU_FULL_PASSES)" if os.environ.get("DOREVU_FULL_PASSES", "0") not in ("", "0") else "shortened"))
    COUNTER = PresentCounter()
    try:
        if x11:
            with VirtualDisplay(pin=PIN) as display:
                run(arguments, display.environment(dict(os.environ, SDL_AUDIODRIVER="dummy")), pairs)
        else:
            run(arguments, dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy"), pairs)
    finally:
        COUNTER.close()


def run(arguments, env, pairs):
    here = os.path.dirname(os.path.abspath(__file__))
    seconds = float(arguments[0]) if len(arguments) > 0 else 10.0
    program = arguments[1] if len(arguments) > 1 else os.path.join(here, "..", "build", "release", "game", "dorevu")
    bare = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(program))), "bench", "bench_idle_bare")
    love = shutil.which("love")
    love_env = dict(env)
    love_env.pop("DOREVU_FULL_PASSES", None)
    game_shares, love_shares = [], []
    for _ in range(pairs):
        game_shares.append(report("idle game", measure([program], seconds, env)))
        if love is not None:
            love_shares.append(report("LOVE 11.4 static canvas",
                                      measure([love, os.path.join(here, "idle_love")], seconds, love_env,
                                              stop=signal.SIGKILL)))
    ours = statistics.median(game_shares)
    if love is None:
        print("LOVE peer not run: no `love` on the path (bash scripts/install-bench-deps.sh installs it)")
    else:
        peer = statistics.median(love_shares)
        if pairs > 1:
            print("medians of %d pairs: idle game %.1f%%, LOVE %.1f%% of one core" % (pairs, 100 * ours, 100 * peer))
        if peer > 0:
            print("ratio (idle game / LOVE): %.2f" % (ours / peer))
    if not os.path.exists(bare):
        print("bare SDL and GL peer not run: %s is not built" % bare)
        return
    peer = report("bare SDL and GL window", measure([bare], seconds, env))
    if peer > 0:
        print("ratio (idle game / bare window): %.2f" % (ours / peer))

if __name__ == "__main__":
    main()
