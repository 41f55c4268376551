# SPDX-License-Identifier: GPL-3.0-or-later
"""Meter response in the real-time rig: from a step in the input (silence to a loud square
wave, played into the private server's null sink) to the first lit segment on the screen,
for each program given, on PulseAudio or PipeWire. The steps fall at random moments
against the program's half-second buffers and its 200 ms tick.

    python3 bench/response_bench.py [--server pulse|pipewire] [--steps 8] build/tuvlan ...

The figure includes the player's own latency (pacat, asked for 10 ms) and the X server's
part; what the program alone adds is measured with the scripted device by
build/bench/tuvlan_bench_response.
"""

import argparse
import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

from process_bench import session  # noqa: E402
from recorder import Recorder  # noqa: E402

RATE = 44100
CHUNK = 441  # frames, 10 ms
QUIET = b"\0" * (CHUNK * 4)
# A square wave at half of full scale: about nine lit segments.
LOUD = b"".join(struct.pack("<hh", v, v) for v in ([16000] * 50 + [-16000] * 50) * 5)[
    :CHUNK * 4]


class Player:
    """Streams silence, or the loud wave while `loud` is set, in real time through pacat;
    `onsets` gets the monotonic time each loud run was handed to the player."""

    def __init__(self, env):
        self.proc = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--device=tape", "--format=s16le",
             f"--rate={RATE}", "--channels=2", "--latency-msec=10"],
            stdin=subprocess.PIPE, env=env)
        self.loud = False
        self.onsets = []
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        t0 = time.monotonic()
        k = 0
        was_loud = False
        while self.running:
            delay = t0 + k * CHUNK / RATE - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            loud = self.loud
            if loud and not was_loud:
                self.onsets.append(time.monotonic())
            was_loud = loud
            self.proc.stdin.write(LOUD if loud else QUIET)
            self.proc.stdin.flush()
            k += 1

    def stop(self):
        self.running = False
        self.thread.join()
        self.proc.stdin.close()
        self.proc.wait(5)


def responses(d, binary, steps, work):
    watch = os.path.join(os.path.dirname(binary), "bench", "tuvlan_watch_colour")
    rec = Recorder(d, binary, work)
    rec.type_name(os.path.join(work, "take.wav"))
    player = Player(d.env)
    rec.click("record")
    l, t, r, b = rec.rect("meter_l")
    ox, oy = rec.origin
    out = []
    rng = random.Random(12)
    try:
        time.sleep(2.0)
        for _ in range(steps):
            time.sleep(rng.uniform(0, 0.5))
            watcher = subprocess.Popen(
                [watch, rec.wid, "00FF00", str(l - ox), str(t - oy), str(r - l), str(b - t), "4"],
                env=d.env, stdout=subprocess.PIPE, text=True)
            time.sleep(0.05)
            player.loud = True
            seen = watcher.communicate()[0].strip()
            time.sleep(1.0)
            player.loud = False
            if watcher.returncode == 0:
                out.append(float(seen) - player.onsets[-1])
            time.sleep(5.0)  # the bars fall and the holds go out
    finally:
        player.stop()
        rec.click("stop")
        rec.click("exit")
        rec.wait_exit(5)
        rec.kill()
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--server", choices=("pulse", "pipewire"), default="pulse")
    ap.add_argument("--steps", type=int, default=8)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tuvlan-response-")
    print(f"{args.server}: step in the input to the first lit segment [ms], "
          f"{args.steps} steps each")
    with session(args.server) as d:
        for b in args.binaries:
            r = responses(d, os.path.abspath(b), args.steps, work)
            if not r:
                print(f"  {b}: no step showed")
                continue
            ms = sorted(x * 1000 for x in r)
            print(f"  {b}: median {statistics.median(ms):.0f}, min {ms[0]:.0f}, "
                  f"max {ms[-1]:.0f} ({len(ms)} of {args.steps} seen: "
                  f"{', '.join(f'{x:.0f}' for x in ms)})")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
