#!/usr/bin/env python3
"""CPU use of the idle game: starts the built program (build/release/game/dorevu with M-ORB's data
beside it) on SDL's offscreen video driver and the dummy audio driver, gives it no input, ends it after
the given seconds (10 by default) with SIGINT, and prints the processor time it used as a share of one
core. The game shows the IDE after its fade-in, so this is the cost of the IDE waiting for the player.

Usage: python3 bench/idle_cpu.py [seconds] [program]"""
import os
import resource
import signal
import subprocess
import sys
import time


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    program = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "release", "game", "dorevu")
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    start = time.monotonic()
    game = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        game.wait(timeout=seconds)
        sys.exit("the game ended by itself after %.1f s (status %d)" % (time.monotonic() - start, game.returncode))
    except subprocess.TimeoutExpired:
        pass
    game.send_signal(signal.SIGINT)
    try:
        game.wait(timeout=10)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()
    wall = time.monotonic() - start
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = usage.ru_utime + usage.ru_stime
    print("idle game: %.2f s of processor time in %.2f s: %.1f%% of one core (user %.2f s, system %.2f s)"
          % (cpu, wall, 100.0 * cpu / wall, usage.ru_utime, usage.ru_stime))


if __name__ == "__main__":
    main()
