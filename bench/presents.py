"""Counting presented frames and giving both sides of a benchmark the same C library heap settings.

    counter = PresentCounter()           # builds bench/support/swap_counter.c once (cc)
    env = counter.environment(env)       # LD_PRELOAD the counter, its count file, the heap settings
    counter.read()                       # SDL_GL_SwapWindow calls so far
    counter.close()

The heap settings (HEAP_TUNABLES) are glibc's trim and mmap thresholds at the values the game sets for
itself at start-up (engine/base/heap_tuning.h): given to LOVE as well, they keep Mesa's per-draw blocks
in the heap instead of handing them back to the kernel after every frame, LOVE's best case.
"""
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "support", "swap_counter.c")
HEAP_TUNABLES = "glibc.malloc.trim_threshold=%d:glibc.malloc.mmap_threshold=%d" % (64 << 20, 32 << 20)


class PresentCounter:
    def __init__(self):
        compiler = shutil.which("cc") or shutil.which("gcc")
        if compiler is None:
            raise RuntimeError("no C compiler to build the present counter")
        self.folder = tempfile.mkdtemp(prefix="dorevu-presents-")
        self.library = os.path.join(self.folder, "swap_counter.so")
        subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-o", self.library, SOURCE, "-ldl"], check=True)
        self.count_file = os.path.join(self.folder, "count")
        with open(self.count_file, "wb") as f:
            f.write(b"\0" * 8)

    def environment(self, env):
        env = dict(env)
        env["LD_PRELOAD"] = self.library
        env["DOREVU_SWAP_COUNT"] = self.count_file
        env["GLIBC_TUNABLES"] = HEAP_TUNABLES
        return env

    def read(self):
        with open(self.count_file, "rb") as f:
            return struct.unpack("<Q", f.read(8))[0]

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)
