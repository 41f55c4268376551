# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process figures for the recorder, measured beside arecord (and sox) in one run:

  - CPU per recorded minute for 44.1 kHz 16-bit stereo with the meters running, the whole
    process and each of its threads, beside arecord recording the same input from the same
    server at once (and sox's splitting `rec ... silence ... : newfile : restart` with
    --sox); the median of --runs runs, the programs given taking turns run by run;
  - the GUI thread beside the floor: a bare Qt window of the recorder's size repainting the
    two meters with new levels every tick (build/bench/tuvlan_floor), run at the same time;
    and the whole process beside capture plus a painted meter: tuvlan / (arecord + floor);
  - the GUI thread's wake-ups per second beside the floor's main thread's, counted as the
    kernel counts the thread's sleeps (voluntary context switches), and, from --trace
    seconds of strace on each of the two threads after the CPU figures are read, what
    ended each sleep;
  - peak memory (VmHWM);
  - the time from start to the first painted window under Xvfb (median of --starts), and
    the phases of this build's start-up (build/bench/tuvlan_bench_startup).

    python3 bench/process_bench.py [--server pulse|pipewire|pipewire-alsa|both|all] [--seconds 60]
        [--runs 3] [--starts 7] [--trace 10] [--sox] [--floor F] build/tuvlan [other/tuvlan ...]
"""

import argparse
import collections
import re
import contextlib
import os
import shutil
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
from recorder import CONTROLS, Recorder  # noqa: E402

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


def threads_ms(pid):
    """CPU of each live thread [ms] by name, from the scheduler's nanosecond counts; the
    main thread is "GUI", an unnamed one (the ALSA reader) "reader". The main thread's
    sleeps so far (its voluntary context switches: each is a wait that something ended,
    a return from the event loop's poll or a wait for a reply) come as "GUI wake-ups"."""
    out = collections.Counter()
    with open(f"/proc/{pid}/comm") as f:
        program = f.read().strip()
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            if tid == str(pid):
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches:"):
                            out["GUI wake-ups"] = int(line.split()[1])
        except OSError:
            continue  # the thread ended meanwhile
        out["GUI" if tid == str(pid) else "reader" if name == program else name] += ns / 1e6
    return out


def fd_kinds(pid):
    """What each open file descriptor of the process is: "X" (a socket: the X connection,
    the one a Qt GUI thread polls), "wake-up" (an eventfd: the event loop's own, written
    by a post from any thread), or its link's text."""
    kinds = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            link = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        kinds[fd] = ("X" if link.startswith("socket:") else
                     "wake-up" if "eventfd" in link else link)
    return kinds


POLL = re.compile(r"^\S+ (?:poll|ppoll)\((\[.*?\]), \d+, (-?\d+|\{[^}]*\}|NULL)")


def classify_wakeups(trace, kinds):
    """What ended each of the main thread's sleeps in an strace log (-tt, one thread): a
    poll that waited and returned for a timer ("timer, painted" when the X connection was
    written before the next wait, else "timer, nothing painted"), for a post ("posted",
    e.g. a buffer from the reader) or for the X connection ("X"); "reply wait" for a futex
    wait (a reply from the X server, read by Qt's X thread); and the returns of polls that
    did not wait ("no wait": events already pending when the loop came round)."""
    counts = collections.Counter()
    current = None

    def close():
        if current:
            counts[current[0] + (", painted" if current[1] else ", nothing painted")
                   if current[0] == "timer" else current[0]] += 1

    for line in trace.splitlines():
        m = POLL.match(line)
        if m:
            fds, timeout = m.groups()
            if "POLLOUT" in fds:
                continue  # Qt's X connection flushing its output, not the loop
            if timeout in ("0", "{tv_sec=0, tv_nsec=0}"):
                counts["no wait"] += 1
                continue
            close()
            ready = re.findall(r"fd=(\d+), revents", line.split("=", 1)[-1])
            if "Timeout" in line or not ready:
                current = ["timer", False]
            else:
                current = ["+".join(sorted({"posted" if kinds.get(fd) == "wake-up" else
                                            kinds.get(fd, fd) for fd in ready})), False]
        elif re.match(r"^\S+ futex\(.*FUTEX_WAIT", line):
            counts["reply wait"] += 1
        elif current and re.match(r"^\S+ (?:writev|write|sendmsg)\((\d+)", line):
            fd = re.match(r"^\S+ \w+\((\d+)", line).group(1)
            if kinds.get(fd) == "X":
                current[1] = True
    close()
    return counts


def trace_wakeups(pids, seconds, work):
    """What ended each sleep of each process's main thread over `seconds` of strace."""
    logs = {name: os.path.join(work, f"{name}.strace") for name in pids}
    if not shutil.which("strace"):
        return {name: collections.Counter() for name in pids}
    calls = "trace=poll,ppoll,futex,write,writev,sendmsg"
    tracers = [subprocess.Popen(["strace", "-tt", "-e", calls, "-p", str(pid), "-o", logs[name]],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for name, pid in pids.items()]
    time.sleep(seconds)
    for t in tracers:
        t.send_signal(signal.SIGINT)
    for t in tracers:
        t.wait(10)
    out = {}
    for name, pid in pids.items():
        try:
            with open(logs[name]) as f:
                out[name] = classify_wakeups(f.read(), fd_kinds(pid))
        except OSError:
            out[name] = collections.Counter()  # strace could not attach (or is missing)
    return out


@contextlib.contextmanager
def session(server):
    """Xvfb and, unless server is None, a private sound server of that kind."""
    with desktop(sound=server is not None, server=server or "pulse") as d:
        yield d


def floor_window(d, binary, rec, wrapper=()):
    """The bare Qt window of the recorder's size repainting the two meters each tick, its
    window and meters as large as the recorder's (tuvlan_floor, from the first build given);
    `wrapper` goes in front of the command (valgrind)."""
    x, y, w, h = CONTROLS["meter_l"]
    bottom = CONTROLS["meter_r"][1] + CONTROLS["meter_r"][3]
    sizes = (rec.size[0], rec.size[1], w * rec.bx / 4, (bottom - y) * rec.by / 8,
             h * rec.by / 8)
    return subprocess.Popen(list(wrapper) + [binary] + [str(round(v)) for v in sizes], env=d.env,
                            stdout=subprocess.DEVNULL)


def start_recording(rec, name):
    """Splitting on, the name typed and Enter pressed in the name box: the box keeps the
    focus, so its cursor blinks all through the recording, as after starting from the
    keyboard (the dearer case; a click at RECORD moves the focus to a button)."""
    rec.click("auto_split")
    rec.type_name(name)
    subprocess.run(["xdotool", "key", "Return"], env=rec.env, check=True)
    time.sleep(0.3)


def recording(d, binary, seconds, work, with_sox, floor, trace):
    """One run: CPU [s], per-thread CPU [ms] and peak memory [MiB] of each program, and
    what ended the main threads' sleeps over `trace` seconds of strace after those."""
    tape_path = os.path.join(work, "music.wav")
    if not os.path.exists(tape_path):
        music(seconds + 5).write(tape_path)
    rec = Recorder(d, binary, work)
    floor_proc = floor_window(d, floor, rec)
    player = d.play(tape_path)
    start_recording(rec, os.path.join(work, "tuvlan.wav"))
    others = {"arecord": subprocess.Popen(
        ["arecord", "-q", "-D", "default", "-f", "S16_LE", "-r", "44100", "-c", "2",
         os.path.join(work, "arecord.wav")], env=d.env, stderr=subprocess.DEVNULL),
        "floor": floor_proc}
    if with_sox:
        others["sox rec"] = subprocess.Popen(
            ["rec", "-q", "-t", "alsa", "default", "-r", "44100", "-c", "2", "-b", "16",
             os.path.join(work, "sox.wav"), "silence", "1", "0.1", "1%", "1", "2.0", "1%",
             ":", "newfile", ":", "restart"], env=dict(d.env, AUDIODRIVER="alsa"))
    procs = dict(tuvlan=rec.proc, **others)
    start = {n: (cpu_seconds(p.pid), threads_ms(p.pid)) for n, p in procs.items()}
    time.sleep(seconds)
    # Read before STOP, while every process still runs: a finished one has no /proc entry.
    figures = {}
    for n, p in procs.items():
        t = threads_ms(p.pid)
        t.subtract(start[n][1])
        figures[n] = (cpu_seconds(p.pid) - start[n][0], t, peak_mib(p.pid))
    if trace > 0:
        figures["wake-ups"] = trace_wakeups({"tuvlan": rec.proc.pid, "floor": floor_proc.pid},
                                            trace, work)
    rec.click("stop")
    for p in others.values():
        p.send_signal(signal.SIGINT if p.args[0] != floor else signal.SIGTERM)
    for p in others.values():
        p.wait(5)
    rec.click("exit")
    rec.wait_exit(5)
    rec.kill()
    player.kill()
    return figures


def first_paint(d, binary):
    """Seconds from the fork to the window mapped and to its lamp painted bright red."""
    tool = os.path.join(os.path.dirname(binary), "bench", "tuvlan_first_paint")
    out = subprocess.run([tool, "FF0000", binary], env=d.env, capture_output=True,
                         text=True, check=True).stdout.split()
    return float(out[1]), float(out[3])


def startup_phases(d, binary, runs):
    """Medians [ms] of each start-up phase, from build/bench/tuvlan_bench_startup."""
    tool = os.path.join(os.path.dirname(binary), "bench", "tuvlan_bench_startup")
    phases = collections.defaultdict(list)
    for _ in range(runs):
        env = dict(d.env, TUVLAN_T0=repr(time.monotonic()))
        out = subprocess.run([tool], env=env, capture_output=True, text=True,
                             check=True).stdout
        for part in out.strip().split(", "):
            name, value, _ = part.rsplit(" ", 2)
            phases[name].append(float(value))
    return {name: statistics.median(v) for name, v in phases.items()}


def report_cpu(server, binaries, runs, seconds, trace):
    print(f"\n{server}: {seconds:.0f} s at 44.1 kHz 16-bit stereo, meters running, "
          f"median of {len(runs)} runs (each: {'; '.join(binaries)})")
    per_min = 60 / seconds
    for b in binaries:
        rows = [r[b] for r in runs]
        ours = [r["tuvlan"][0] * per_min for r in rows]
        theirs = [r["arecord"][0] * per_min for r in rows]
        ratio = [o / max(t, 1e-9) for o, t in zip(ours, theirs)]
        print(f"  {b}: tuvlan {statistics.median(ours):.3f} s/min "
              f"(runs {', '.join(f'{x:.3f}' for x in ours)}), arecord "
              f"{statistics.median(theirs):.3f} s/min, ratio {statistics.median(ratio):.2f} "
              f"(runs {', '.join(f'{x:.2f}' for x in ratio)}); peak "
              f"{statistics.median(r['tuvlan'][2] for r in rows):.1f} MiB, arecord "
              f"{statistics.median(r['arecord'][2] for r in rows):.1f} MiB")
        if "sox rec" in rows[0]:
            sox = [r["sox rec"][0] * per_min for r in rows]
            print(f"    sox rec {statistics.median(sox):.3f} s/min, peak "
                  f"{statistics.median(r['sox rec'][2] for r in rows):.1f} MiB")
        gui = [r["tuvlan"][1]["GUI"] * per_min for r in rows]
        floor = [r["floor"][1]["GUI"] * per_min for r in rows]
        print(f"    GUI thread {statistics.median(gui):.0f} ms/min, floor's main thread "
              f"{statistics.median(floor):.0f} ms/min, GUI thread / floor "
              f"{statistics.median(g / max(f, 1e-9) for g, f in zip(gui, floor)):.2f} (runs "
              f"{', '.join(f'{g / max(f, 1e-9):.2f}' for g, f in zip(gui, floor))})")
        # The floor's whole process: a painted meter, as the recorder's goal counts it.
        floors = [r["floor"][0] * per_min for r in rows]
        whole = [o / max(t + f, 1e-9) for o, t, f in zip(ours, theirs, floors)]
        print(f"    floor {statistics.median(floors):.3f} s/min, tuvlan / (arecord + floor) "
              f"{statistics.median(whole):.2f} (runs {', '.join(f'{x:.2f}' for x in whole)})")
        wake = {prog: [r[prog][1]["GUI wake-ups"] / seconds for r in rows]
                for prog in ("tuvlan", "floor")}
        print(f"    wake-ups of the main thread [/s]: tuvlan's GUI thread "
              f"{statistics.median(wake['tuvlan']):.1f} (runs "
              f"{', '.join(f'{x:.1f}' for x in wake['tuvlan'])}), the floor's "
              f"{statistics.median(wake['floor']):.1f} (runs "
              f"{', '.join(f'{x:.1f}' for x in wake['floor'])})")
        if trace > 0:
            for prog in ("tuvlan", "floor"):
                causes = sorted({c for r in rows for c in r["wake-ups"][prog]})
                parts = [f"{c} "
                         f"{statistics.median(r['wake-ups'][prog].get(c, 0) for r in rows) / trace:.1f}"
                         for c in causes]
                print(f"      {prog}, over {trace:.0f} s of strace after those [/s]: "
                      f"{', '.join(parts) or 'none seen (could strace attach?)'}")
        for prog in ("tuvlan", "arecord"):
            names = sorted({n for r in rows for n in r[prog][1] if n != "GUI wake-ups"})
            parts = []
            for n in names:
                ms = statistics.median(r[prog][1].get(n, 0) * per_min for r in rows)
                if ms >= 0.5:
                    parts.append(f"{n} {ms:.0f}")
            print(f"    {prog} threads [ms/min]: {', '.join(parts)}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--server", choices=("pulse", "pipewire", "pipewire-alsa", "both", "all"),
                    default="pulse")
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--starts", type=int, default=7)
    ap.add_argument("--sox", action="store_true")
    ap.add_argument("--trace", type=float, default=10.0,
                    help="seconds of strace on the two main threads after the CPU figures, "
                    "to tell what woke them (0: none)")
    ap.add_argument("--floor", help="the bare window to compare the GUI thread with "
                    "(default: the first build's bench/tuvlan_floor)")
    args = ap.parse_args()
    binaries = [os.path.abspath(b) for b in args.binaries]
    floor = os.path.abspath(args.floor or os.path.join(os.path.dirname(binaries[0]), "bench",
                                                       "tuvlan_floor"))
    servers = {"both": ("pulse", "pipewire"), "all": ("pulse", "pipewire", "pipewire-alsa")}.get(
        args.server, (args.server,))
    work = tempfile.mkdtemp(prefix="tuvlan-bench-")
    try:
        for server in servers if args.runs > 0 else ():
            with session(server) as d:
                runs = [{b: recording(d, b, args.seconds, work, args.sox, floor, args.trace)
                         for b in binaries} for _ in range(args.runs)]
            report_cpu(server, binaries, runs, args.seconds, args.trace)
        if args.starts > 0:
            with session(None) as d:
                times = collections.defaultdict(list)
                for _ in range(args.starts):
                    for b in binaries:
                        times[b].append(first_paint(d, b))
                phases = startup_phases(d, binaries[-1], args.starts)
            print(f"\nstart to window mapped, to painted lamp under Xvfb [s], median of "
                  f"{args.starts}:")
            for b in binaries:
                t = times[b]
                print(f"  {b}: {statistics.median(m for m, _ in t):.3f}, "
                      f"{statistics.median(p for _, p in t):.3f} "
                      f"(each run: {', '.join(f'{p:.3f}' for _, p in t)})")
            print("  where the time goes (tuvlan_bench_startup, this build, medians [ms]): " +
                  ", ".join(f"{n} {v:.1f}" for n, v in phases.items()))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
