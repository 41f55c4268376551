# SPDX-License-Identifier: GPL-3.0-or-later
"""A player that keeps turning: it plays a WAV file into a raw player's standard input
(pacat, pw-cat) by the clock, the file's frame k meant for the moment t0 + k/rate plus a
small lead, and a frame whose moment has passed while the player was held is never
played: the next frame played is the clock's. So when a sound server holds its sink, the
tape goes on as a record does, and the frames missing from a recording of it are the
time the recording missed, wherever the server held things up.

    python3 turntable.py FILE.wav -- COMMAND...

The command reads raw frames of the file's format from its standard input. Prints at the
end how many times the player was held and how many frames it passed over."""

import fcntl
import os
import signal
import struct
import subprocess
import sys
import termios
import time
import wave

TICK = 0.005  # [s] between writes
LEAD = 0.020  # [s] the player is ahead of the clock, so that its sink never runs dry
PIPE_BYTES = 4096  # the pipe to the player holds no more than this (a few ms of audio)
F_SETPIPE_SZ = 1031


def _queued(fd):
    """The bytes in the pipe that the player has not read yet."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    with wave.open(sys.argv[1], "rb") as w:
        rate = w.getframerate()
        align = w.getnchannels() * w.getsampwidth()
        frames = w.readframes(w.getnframes())
    total = len(frames) // align
    player = subprocess.Popen(sys.argv[3:], stdin=subprocess.PIPE)
    fd = player.stdin.fileno()
    try:
        fcntl.fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES)
    except OSError:
        pass  # a larger pipe only holds a few more frames back
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    # The record starts turning once the player takes its first frames: until it has
    # connected to its server, nothing plays and nothing is passed over.
    pos = os.write(fd, frames[:int(LEAD * rate) * align])
    deadline = time.monotonic() + 10
    while _queued(fd) > 0 and time.monotonic() < deadline and player.poll() is None:
        time.sleep(0.001)
    start = time.monotonic()
    held = 0
    passed_over = 0  # [frames]
    was_held = False
    try:
        while pos < len(frames):
            due = min(total, int((time.monotonic() - start + LEAD) * rate)) * align
            if due > pos:
                try:
                    pos += os.write(fd, frames[pos:due])
                except BlockingIOError:
                    pass
                if pos == due:
                    was_held = False
                elif pos % align == 0:
                    # Held: what was due and did not go in is passed over, as the record
                    # goes on turning under a needle that does not sound. (A frame begun
                    # is finished first.)
                    held += 0 if was_held else 1
                    was_held = True
                    passed_over += (due - pos) // align
                    pos = due
            time.sleep(TICK)
    except BrokenPipeError:
        pass
    finally:
        print(f"turntable: held {held} times, {1000 * passed_over / rate:.0f} ms passed over",
              file=sys.stderr, flush=True)
        try:
            player.stdin.close()
        except BrokenPipeError:
            pass
        player.wait()


if __name__ == "__main__":
    main()
