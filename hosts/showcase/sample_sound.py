#!/usr/bin/env python3
"""Writes the showcase's sample sound: two seconds of an A major chord that fades out, 16-bit
mono PCM at 22 050 Hz.   python3 sample_sound.py OUT.wav"""
import math
import struct
import sys
import wave

RATE = 22050
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    frames = bytearray()
    for i in range(2 * RATE):
        t = i / RATE
        v = sum(math.sin(2 * math.pi * f * t) for f in (440.0, 554.37, 659.25)) / 3
        frames += struct.pack("<h", int(9000 * v * (1 - t / 2)))
    w.writeframes(bytes(frames))
