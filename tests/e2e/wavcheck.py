# SPDX-License-Identifier: GPL-3.0-or-later
"""Reading back what the recorder wrote: format, frames, where the sound is."""

import array
import subprocess
import sys
import wave


def read(path):
    """(params, samples as a flat array of ints) via Python's wave module."""
    with wave.open(path, "rb") as w:
        params = w.getparams()
        data = w.readframes(params.nframes)
    if params.sampwidth == 2:
        samples = array.array("h")
        samples.frombytes(data)
        if sys.byteorder == "big":
            samples.byteswap()
    else:
        samples = array.array("b", bytes((b - 128) & 0xFF for b in data))
    return params, samples


def soxi(path):
    """What sox makes of the file: rate, channels, bits, samples per channel."""
    out = {}
    for flag, key in (("-r", "rate"), ("-c", "channels"), ("-b", "bits"), ("-s", "frames")):
        out[key] = int(subprocess.run(["soxi", flag, path], check=True, capture_output=True,
                                      text=True).stdout.strip())
    return out


def sound_span(samples, channels, rate, threshold):
    """(first, last) second at which a frame's magnitude passes threshold, or None."""
    first = last = None
    n = len(samples) // channels
    for i in range(n):
        if max(abs(samples[i * channels + c]) for c in range(channels)) > threshold:
            if first is None:
                first = i
            last = i
    if first is None:
        return None
    return first / rate, (last + 1) / rate


def peak(samples):
    return max((abs(s) for s in samples), default=0)


def find_run(haystack, needle, start=0):
    """Index (in samples) where needle occurs in haystack, or -1."""
    hb = haystack.tobytes()
    nb = needle.tobytes()
    pos = hb.find(nb, start * haystack.itemsize)
    while pos >= 0 and pos % haystack.itemsize:
        pos = hb.find(nb, pos + 1)
    return -1 if pos < 0 else pos // haystack.itemsize
