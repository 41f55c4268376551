"""Whole-process figures for the recorder, measured beside the usual tools in one run:

  - CPU seconds and peak memory for a 60 s recording at 44.1 kHz 16-bit stereo with the
    meters running, beside arecord and beside sox's splitting `rec ... silence ... :
    newfile : restart`, all three recording the same input from the same server at once;
  - the time from start to the first painted window under Xvfb.

    python3 bench/process_bench.py build/tuvlan [seconds]
"""

import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

import tape as tapes  # noqa: E402
from desktop import desktop  # noqa: E402
from recorder import LAMP_QUIET, Recorder, Screenshot  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def peak_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def music(seconds):
    """Tracks of tone and noise with quiet gaps, for as long as asked."""
    t = tapes.Tape()
    t.silence(1.0)
    n = 0
    while t.seconds < seconds:
        n += 1
        if n % 2:
            t.tone(7.0, 220 * n, 0.4)
        else:
            t.noise(7.0, 0.3, n)
        t.silence(3.0)
    return t


def recording(binary, seconds, work):
    tape_path = os.path.join(work, "music.wav")
    music(seconds + 5).write(tape_path)
    with desktop() as d:
        rec = Recorder(d, binary, work)
        rec.type_name(os.path.join(work, "tuvlan.wav"))
        rec.click("auto_split")
        player = d.play(tape_path)
        arecord = subprocess.Popen(
            ["arecord", "-q", "-D", "default", "-f", "S16_LE", "-r", "44100", "-c", "2",
             os.path.join(work, "arecord.wav")], env=d.env)
        sox = subprocess.Popen(
            ["rec", "-q", "-t", "alsa", "default", "-r", "44100", "-c", "2", "-b", "16",
             os.path.join(work, "sox.wav"), "silence", "1", "0.1", "1%", "1", "2.0", "1%",
             ":", "newfile", ":", "restart"], env=dict(d.env, AUDIODRIVER="alsa"))
        rec.click("record")
        start = {p: cpu_seconds(p.pid) for p in (rec.proc, arecord, sox)}
        time.sleep(seconds)
        rec.click("stop")
        # Read while every process still runs: a finished one has no /proc entry.
        figures = {name: (cpu_seconds(p.pid) - start[p], peak_mib(p.pid))
                   for name, p in (("tuvlan", rec.proc), ("arecord", arecord), ("sox rec", sox))}
        for p in (arecord, sox):
            p.send_signal(signal.SIGINT)
        for p in (arecord, sox):
            p.wait(5)
        rec.click("exit")
        rec.wait_exit(5)
        rec.kill()
        player.kill()
    return figures


def first_paint(binary, work, runs=7):
    """Seconds from spawning the program to a screen showing its painted lamp."""
    times = []
    with desktop(pulse=False) as d:
        for _ in range(runs):
            t0 = time.monotonic()
            rec = Recorder(d, binary, work)
            mapped = time.monotonic() - t0
            l, t, r, b = rec.rect("lamp")
            while time.monotonic() - t0 < 10:
                if Screenshot(d.env).pixel((l + r) // 2, (t + b) // 2) == LAMP_QUIET:
                    break
            times.append((mapped, time.monotonic() - t0))
            rec.click("exit")
            rec.wait_exit(5)
            rec.kill()
    return times


def main():
    binary = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    work = tempfile.mkdtemp(prefix="tuvlan-bench-")
    figures = recording(binary, seconds, work)
    ours_cpu, ours_mem = figures["tuvlan"]
    print(f"{seconds:.0f} s at 44.1 kHz 16-bit stereo, meters running, same input for all:")
    print(f"{'program':10} {'CPU s':>8} {'CPU s/min':>10} {'peak MiB':>9} {'CPU vs tuvlan':>14}")
    for name, (cpu, mem) in figures.items():
        ratio = cpu / ours_cpu if ours_cpu else float("inf")
        print(f"{name:10} {cpu:8.2f} {cpu * 60 / seconds:10.2f} {mem:9.1f} {ratio:14.2f}")
    print(f"tuvlan/arecord CPU: {ours_cpu / max(figures['arecord'][0], 1e-9):.2f}, "
          f"tuvlan/sox rec CPU: {ours_cpu / max(figures['sox rec'][0], 1e-9):.2f}")
    times = first_paint(binary, work)
    print("start to window mapped, to painted lamp [s]: "
          f"median {statistics.median(m for m, _ in times):.3f}, "
          f"{statistics.median(p for _, p in times):.3f} "
          f"(each run: {', '.join(f'{p:.3f}' for _, p in times)})")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
