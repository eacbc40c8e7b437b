#!/usr/bin/env python3
"""Writes the WAV fuzz target's seed corpus (run from the source directory:
   python3 tests/fuzz/wav_seeds.py tests/fuzz/wav_corpus)."""
import os
import struct
import sys


def chunk(tag, body, pad=True):
    out = tag + struct.pack("<I", len(body)) + body
    if pad and len(body) % 2:
        out += b"\0"
    return out


def fmt(tag, channels, rate, bits, extra=b""):
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    return chunk(b"fmt ", body + extra)


def wav(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main(folder):
    os.makedirs(folder, exist_ok=True)
    tone16 = b"".join(struct.pack("<h", (i * 1500) % 30000 - 15000) for i in range(64))
    tone8 = bytes((i * 37) % 256 for i in range(64))
    seeds = {
        "mono16.wav": wav(fmt(1, 1, 22050, 16), chunk(b"data", tone16)),
        "stereo16.wav": wav(fmt(1, 2, 44100, 16), chunk(b"data", tone16)),
        "mono8.wav": wav(fmt(1, 1, 8000, 8), chunk(b"data", tone8)),
        "stereo8_list.wav": wav(chunk(b"LIST", b"abc"), fmt(1, 2, 11025, 8, b"\0\0"), chunk(b"data", tone8)),
        "float.wav": wav(fmt(3, 1, 48000, 32), chunk(b"data", tone16)),
        "data_first.wav": wav(chunk(b"data", tone16), fmt(1, 1, 22050, 16)),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/fuzz/wav_corpus")
