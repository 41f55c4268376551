# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthetic tapes for the end-to-end runs: silence, tones and band-limited noise at
known levels, written as 44.1 kHz 16-bit stereo WAV with a list of where each track is."""

import math
import random
import struct
import wave

RATE = 44100


class Tape:
    def __init__(self):
        self.frames = bytearray()
        self.tracks = []  # (start s, end s, peak 0..1) of each track's sound

    @property
    def seconds(self):
        return len(self.frames) / 4 / RATE

    def silence(self, seconds):
        self.frames += bytes(4 * int(seconds * RATE))

    def tone(self, seconds, freq, amp):
        n = int(seconds * RATE)
        step = 2 * math.pi * freq / RATE
        out = bytearray(4 * n)
        for i in range(n):
            # Short fades keep the edges from clicking.
            fade = min(1.0, i / 441, (n - 1 - i) / 441)
            v = int(32767 * amp * fade * math.sin(step * i))
            struct.pack_into("<hh", out, 4 * i, v, v)
        self.frames += out

    def noise(self, seconds, amp, seed):
        # White noise through a one-pole low-pass: band-limited, and the same every run.
        rng = random.Random(seed)
        n = int(seconds * RATE)
        out = bytearray(4 * n)
        yl = yr = 0.0
        for i in range(n):
            fade = min(1.0, i / 441, (n - 1 - i) / 441)
            yl += 0.2 * (rng.uniform(-1, 1) - yl)
            yr += 0.2 * (rng.uniform(-1, 1) - yr)
            l = int(max(-1, min(1, 3 * yl)) * 32767 * amp * fade)
            r = int(max(-1, min(1, 3 * yr)) * 32767 * amp * fade)
            struct.pack_into("<hh", out, 4 * i, l, r)
        self.frames += out

    def track(self, parts, amp):
        start = self.seconds
        for part in parts:
            part()
        self.tracks.append((start, self.seconds, amp))

    def write(self, path):
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(bytes(self.frames))


def album():
    """A second of leading silence, then three tracks with gaps of 4 s and 5 s; the second
    has a 1 s quiet passage inside it, shorter than the gap; the third is near full scale."""
    t = Tape()
    t.silence(1.0)
    t.track([lambda: t.tone(3.0, 440, 0.3)], 0.3)
    t.silence(4.0)
    t.track([lambda: t.noise(1.5, 0.2, 1), lambda: t.silence(1.0),
             lambda: t.noise(1.5, 0.2, 2)], 0.2)
    t.silence(5.0)
    t.track([lambda: t.tone(3.0, 1000, 0.95)], 0.95)
    return t


def ramp(seconds):
    """Every frame different: left counts up, right counts down, so a lost or repeated
    frame anywhere shows in the recording."""
    n = int(seconds * RATE)
    t = Tape()
    out = bytearray(4 * n)
    for i in range(n):
        v = (i * 7) % 65536 - 32768
        struct.pack_into("<hh", out, 4 * i, v, -1 - v)
    t.frames += out
    t.tracks.append((0.0, t.seconds, 1.0))
    return t


# A counter tape's frames: the left sample holds the frame's number's low 16 bits, the right
# sample this mark in its top two bits and the next 14 bits of the number, so that silence
# (or anything else a server puts in) is never read as a frame of the tape.
COUNTER_MARK = 0x4000


def counter(seconds):
    """Every frame numbered, up to 2**30 of them: a recording of it shows which of the tape's
    frames it lost, wherever and however many, and which frames are not the tape's."""
    n = int(seconds * RATE)
    t = Tape()
    out = bytearray(4 * n)
    for i in range(n):
        struct.pack_into("<hh", out, 4 * i, (i & 0xFFFF) - 32768,
                         COUNTER_MARK | ((i >> 16) & 0x3FFF))
    t.frames += out
    t.tracks.append((0.0, t.seconds, 1.0))
    return t


def counter_frames(samples):
    """The tape frame number of each frame of a 16-bit stereo counter recording (samples
    interleaved, signed), None where a frame is not the tape's."""
    numbers = []
    for k in range(0, len(samples) - 1, 2):
        left, right = samples[k], samples[k + 1]
        if right & 0xC000 != COUNTER_MARK:
            numbers.append(None)
        else:
            numbers.append(((right & 0x3FFF) << 16) | (left + 32768))
    return numbers
