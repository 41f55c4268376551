# SPDX-License-Identifier: GPL-3.0-or-later
"""User-space instructions of the GUI thread, counted by callgrind over a fixed stretch of a
recording, beside the floor (build/bench/tuvlan_floor) counted over the same stretch; the
counts do not depend on how loaded the machine is, so they compare builds and steps where
CPU times cannot.

    python3 bench/callgrind_bench.py [--seconds 20] [--settle 2] [--keep DIR]
        build/tuvlan [other/tuvlan ...]

Each program runs under valgrind on a private Xvfb and PulseAudio, recording the process
bench's tape with automatic splitting; the counters are zeroed --settle seconds after the
recording and the floor are both running (12 counts past the name box's blink timeout of
10 s by default, its cursor at rest) and dumped --seconds later. With --keep the callgrind files stay in DIR
for callgrind_annotate.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

from process_bench import floor_window, music, session, start_recording  # noqa: E402
from desktop import _wait_for  # noqa: E402
from recorder import Recorder  # noqa: E402


class SlowRecorder(Recorder):
    """The recorder under valgrind: its window takes many times as long to come up."""

    def _find_window(self, pattern, timeout=180):
        return super()._find_window(pattern, timeout)


def main_thread_ir(prefix, pid):
    """Instructions of the main thread in the first dump of process pid."""
    # With --separate-threads the main thread's file ends in -01; the first dump adds .1.
    path = f"{prefix}.{pid}.1-01"
    with open(path) as f:
        for line in f:
            if line.startswith("summary:"):
                return int(line.split()[1])
    raise RuntimeError(f"no summary in {path}")


def under_callgrind(prefix):
    return ["valgrind", "--tool=callgrind", "--separate-threads=yes",
            "--callgrind-out-file=" + prefix + ".%p", "--log-file=" + prefix + ".%p.log"]


def measure(d, binary, floor, seconds, settle, work, keep):
    name = os.path.basename(os.path.dirname(os.path.abspath(binary))) or "tuvlan"
    out = os.path.join(keep or work, name)
    tape_path = os.path.join(work, "music.wav")
    if not os.path.exists(tape_path):
        music(seconds + 60).write(tape_path)
    wrapped = os.path.join(work, "tuvlan-under-callgrind")
    with open(wrapped, "w") as f:
        f.write("#!/bin/sh\nexec " + " ".join(under_callgrind(out + ".gui")) + f" {binary}\n")
    os.chmod(wrapped, 0o755)
    rec = SlowRecorder(d, wrapped, work)
    floor_proc = floor_window(d, floor, rec, under_callgrind(out + ".floor"))
    player = d.play(tape_path)
    start_recording(rec, os.path.join(work, "tuvlan.wav"))
    _wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                      "^Tuvlan floor$"], env=d.env,
                                     capture_output=True).returncode == 0,
              180, "the floor's window")
    time.sleep(settle)  # the recording and the floor settled into their ticks
    pids = [rec.proc.pid, floor_proc.pid]
    for pid in pids:
        subprocess.run(["callgrind_control", "-z", str(pid)], env=d.env, check=True,
                       capture_output=True)
    time.sleep(seconds)
    for pid in pids:
        subprocess.run(["callgrind_control", "-d", str(pid)], env=d.env, check=True,
                       capture_output=True)
    rec.click("stop")
    rec.click("exit")
    rec.wait_exit(60)
    rec.kill()
    floor_proc.terminate()
    floor_proc.wait(60)
    player.kill()
    return main_thread_ir(out + ".gui", pids[0]), main_thread_ir(out + ".floor", pids[1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--settle", type=float, default=2.0)
    ap.add_argument("--floor", help="default: the first build's bench/tuvlan_floor")
    ap.add_argument("--keep", help="a folder for the callgrind files")
    args = ap.parse_args()
    binaries = [os.path.abspath(b) for b in args.binaries]
    floor = os.path.abspath(args.floor or os.path.join(os.path.dirname(binaries[0]), "bench",
                                                       "tuvlan_floor"))
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tuvlan-callgrind-")
    try:
        print(f"GUI thread beside the floor's main thread, {args.seconds:.0f} s of recording "
              f"under callgrind [instructions]:")
        for b in binaries:
            with session("pulse") as d:
                gui, base = measure(d, b, floor, args.seconds, args.settle, work, args.keep)
            print(f"  {b}: GUI thread {gui / 1e6:.2f} M, floor {base / 1e6:.2f} M, "
                  f"GUI thread / floor {gui / base:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
