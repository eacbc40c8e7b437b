"""A virtual X display for the benchmarks that need a real window (bench/idle_cpu.py --x11,
bench/frame_cost.py): Xvfb on a free display number, its screen kept in a file, so that the
benchmarks can read what the windows show without any other tool.

    with VirtualDisplay() as display:
        env = display.environment()      # DISPLAY and SDL_VIDEODRIVER=x11
        ...
        display.pixel(x, y)              # (r, g, b) of the screen at (x, y)
"""
import os
import shutil
import struct
import subprocess
import tempfile


class VirtualDisplay:
    def __init__(self, width=1024, height=768, pin=()):
        """pin: a command prefix the server starts under (taskset -c LIST), so that the X server draws
        on the same cores as the programs measured against it rather than wherever the scheduler puts it."""
        self.width, self.height = width, height
        self.pin = list(pin)
        self.process = None
        self.number = None
        self.folder = None

    def __enter__(self):
        if shutil.which("Xvfb") is None:
            raise RuntimeError("no Xvfb: bash scripts/install-deps.sh installs it")
        self.folder = tempfile.mkdtemp(prefix="dorevu-xvfb-")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            self.pin + ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (self.width, self.height),
             "-fbdir", self.folder, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            text = pipe.readline().strip()
        if not text:
            self.__exit__(None, None, None)
            raise RuntimeError("Xvfb did not start")
        self.number = int(text)
        return self

    def __exit__(self, *exc):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
            self.process = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def environment(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DISPLAY"] = ":%d" % self.number
        env["SDL_VIDEODRIVER"] = "x11"
        return env

    def screen(self):
        """The screen as (bytes, bytes per line, bytes per pixel, pixel offset), read from the XWD
        file Xvfb keeps it in."""
        with open(os.path.join(self.folder, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        fields = struct.unpack(">25I", data[:100])
        header, bits_per_pixel, bytes_per_line, colours = fields[0], fields[11], fields[12], fields[19]
        return data, bytes_per_line, bits_per_pixel // 8, header + colours * 12

    def pixel(self, x, y, screen=None):
        data, line, size, start = screen if screen is not None else self.screen()
        at = start + y * line + x * size
        b, g, r = data[at], data[at + 1], data[at + 2]  # 32-bit pixels, least significant byte first
        return r, g, b
