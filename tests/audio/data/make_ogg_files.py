#!/usr/bin/env python3
"""Makes the Ogg Vorbis files of the audio tests: writes small WAV images of generated tones and
encodes them with oggenc (vorbis-tools). Run it in this folder; the .ogg files are committed."""
import math
import os
import struct
import subprocess
import tempfile

def wav_image(rate, channels, frames, sample):
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            data += struct.pack('<h', sample(i, c))
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * 2, channels * 2, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + bytes(data)
    return b'RIFF' + struct.pack('<I', len(body)) + body

def tone(freq, rate, amplitude=12000):
    return lambda i, c: int(amplitude * math.sin(2 * math.pi * freq * (c + 1) * i / rate))

def noise(seed=12345, amplitude=12000):
    state = [seed]
    def sample(i, c):
        state[0] = (state[0] * 1103515245 + 12345) & 0x7FFFFFFF
        return (state[0] >> 8) % (2 * amplitude) - amplitude
    return sample

FILES = [
    # name, rate, channels, frames
    ('tone_mono_44100_1s.ogg', 44100, 1, 44100),
    ('tone_stereo_22050_half.ogg', 22050, 2, 11025),
    ('tone_mono_48000_short.ogg', 48000, 1, 4800),
    ('tone_3ch_44100.ogg', 44100, 3, 4410),
    ('noise_mono_44100_3s.ogg', 44100, 1, 3 * 44100),
]

for name, rate, channels, frames in FILES:
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, 'in.wav')
        with open(wav, 'wb') as f:
            sample = noise() if name.startswith('noise') else tone(440, rate)
            f.write(wav_image(rate, channels, frames, sample))
        subprocess.run(['oggenc', '-Q', '-q', '2', '--serial', '1234', '-o', name, wav], check=True)
    print(name, os.path.getsize(name))
