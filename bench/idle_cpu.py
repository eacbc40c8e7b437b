#!/usr/bin/env python3
"""CPU use of the idle game: starts the built program (build/release/game/dorevu with M-ORB's data
beside it) on SDL's offscreen video driver and the dummy audio driver, gives it no input, ends it after
the given seconds (10 by default) with SIGINT, and prints the processor time it used as a share of one
core. The game shows the IDE after its fade-in, so this is the cost of the IDE waiting for the player.

Its peer, measured in the same run when built (build/release/bench/bench_idle_bare), is a bare SDL and
GL program that keeps a 128 x 128 picture scaled four times in a window of the same size at 60 frames a
second: what any program pays to show that picture on the same driver. The ratio of the two is printed.

Usage: python3 bench/idle_cpu.py [seconds] [program]"""
import os
import resource
import signal
import subprocess
import sys
import time


def measure(command, seconds, env):
    """Runs the command for the given seconds, ends it with SIGINT and returns (cpu, wall, user, system)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        child.wait(timeout=seconds)
        sys.exit("%s ended by itself after %.1f s (status %d)"
                 % (command[0], time.monotonic() - start, child.returncode))
    except subprocess.TimeoutExpired:
        pass
    child.send_signal(signal.SIGINT)
    try:
        child.wait(timeout=10)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    user = after.ru_utime - before.ru_utime
    system = after.ru_stime - before.ru_stime
    return user + system, wall, user, system


def report(name, figures):
    cpu, wall, user, system = figures
    print("%s: %.2f s of processor time in %.2f s: %.1f%% of one core (user %.2f s, system %.2f s)"
          % (name, cpu, wall, 100.0 * cpu / wall, user, system))
    return cpu / wall


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    program = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "build", "release", "game", "dorevu")
    bare = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(program))), "bench", "bench_idle_bare")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    ours = report("idle game", measure([program], seconds, env))
    if not os.path.exists(bare):
        print("bare SDL and GL peer not run: %s is not built" % bare)
        return
    peer = report("bare SDL and GL window", measure([bare], seconds, env))
    if peer > 0:
        print("ratio (idle game / bare window): %.2f" % (ours / peer))


if __name__ == "__main__":
    main()
