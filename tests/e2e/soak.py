# SPDX-License-Identifier: GPL-3.0-or-later
"""A long real-time recording of numbered frames, to find losses told that never happened.

    python3 soak.py [--server pulse|pipewire|pipewire-alsa] [--minutes M] [--work DIR]
                    <binary>

The recorder's real window under Xvfb records, at 44.1 kHz 16-bit stereo in one file (no
split), a counter tape that a player keeps turning for as long as the run lasts; STOP ends
it. Then the file is read back: every place where the tape's count jumps (its frames never
reached the file) or other frames stand in for the tape's is a gap the tape shows. Every
loss the program told on standard error ("... ms of audio lost ...") must be matched by
such a gap near where it was told, within 50 ms of its length; a loss told that the tape
does not show fails the run. Gaps the program did not tell are listed, not failed on here.
The machine's load is sampled through the run, since other work on it may cost frames.

The format is the only one that keeps a counter tape's numbers exact (no resampling, no
mixing of channels): about 10.6 MB a minute, so DIR needs room (an hour is 635 MB)."""

import argparse
import array
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tape as tapes  # noqa: E402
from desktop import SERVERS, desktop  # noqa: E402
from recorder import Recorder  # noqa: E402

RATE = 44100
MATCH_MS = 50  # a told loss and the tape's gap agree to this [ms]
# [s] How far a gap may sit in the file from where the file stood when its loss was told:
# the file lags the capture by the buffers still queued for writing (up to about 4 s), and
# a loss is told with the delivery after the one that shows it.
NEAR_S = 15
SAMPLE_S = 60  # [s] between samples of the machine's load

RESULTS = []


def check(name, ok, detail=""):
    RESULTS.append(bool(ok))
    print(f"{'PASS' if ok else 'FAIL'}: {name}" + (f" ({detail})" if detail else ""), flush=True)
    return ok


def ms(frames):
    return 1000 * frames / RATE


# -- the tape --------------------------------------------------------------------------
# A counter tape's frames come in blocks of 65536 that share their upper bits: a block is
# made once at C speed, and any stretch of the tape is sliced from two of them.

_blocks = {}


def _block(high):
    if high not in _blocks:
        if len(_blocks) > 8:
            _blocks.clear()
        a = array.array("h", bytes(4 * 65536))
        a[0::2] = array.array("h", range(-32768, 32768))
        a[1::2] = array.array("h", [tapes.COUNTER_MARK | (high & 0x3FFF)]) * 65536
        if sys.byteorder == "big":
            a.byteswap()
        _blocks[high] = a.tobytes()
    return _blocks[high]


def counter_bytes(first, count):
    """The counter tape's frames first..first+count-1, as little-endian 16-bit stereo."""
    out = bytearray()
    n = first
    while count > 0:
        low = n & 0xFFFF
        take = min(count, 65536 - low)
        out += _block(n >> 16)[4 * low:4 * (low + take)]
        n += take
        count -= take
    return bytes(out)


class Player:
    """Plays the counter tape into the sink in real time, from frame 0 for as long as it
    runs: pacat reads it from a pipe, paced by the server."""

    def __init__(self, d):
        self.proc = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--device=tape", "--format=s16le",
             f"--rate={RATE}", "--channels=2", "--latency-msec=500"],
            env=d.env, stdin=subprocess.PIPE)
        self.frames = 0
        self.thread = threading.Thread(target=self._feed, daemon=True)
        self.thread.start()

    def _feed(self):
        try:
            while True:
                self.proc.stdin.write(counter_bytes(self.frames, RATE // 10))
                self.frames += RATE // 10
        except (BrokenPipeError, ValueError, OSError):
            pass

    def stop(self):
        self.proc.kill()
        self.proc.wait()


# -- reading the file back -------------------------------------------------------------

def _frame_number(data, k):
    left = int.from_bytes(data[4 * k:4 * k + 2], "little", signed=True)
    right = int.from_bytes(data[4 * k + 2:4 * k + 4], "little", signed=True)
    return tapes.counter_frames([left, right])[0]


def tape_gaps(path, chunk=1 << 20):
    """(frames in the file, the file's first tape frame, the gaps): each gap is (frame of
    the file where it ends, tape frames missing, other frames standing in, tape frames
    repeated). A gap is everything between one tape frame and the next that does not follow
    it. Stretches that follow the count are checked by comparing whole runs of bytes with
    the tape's, so an hour is read in seconds."""
    gaps = []
    with wave.open(path, "rb") as w:
        if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (RATE, 2, 2):
            raise RuntimeError(f"{path}: not {RATE} Hz 16-bit stereo")
        total = w.getnframes()
        base = 0  # the file's frame at data[0]
        data = b""
        last = None  # the latest tape frame read
        first = None
        others = 0  # frames not the tape's since it
        k = 0  # the next frame of data to read
        while True:
            if k >= len(data) // 4:
                more = w.readframes(chunk)
                if not more:
                    break
                base += len(data) // 4
                data = data[4 * k:] + more
                k = 0
            if last is not None and others == 0:
                # Take the longest run that follows the count, by halving.
                n = len(data) // 4 - k
                while n > 0 and data[4 * k:4 * (k + n)] != counter_bytes(last + 1, n):
                    n //= 2
                if n > 0:
                    last += n
                    k += n
                    continue
            number = _frame_number(data, k)
            if number is None:
                if last is not None:
                    others += 1
            else:
                if first is None:
                    first = number
                elif number != last + 1 or others:
                    gaps.append((base + k, max(0, number - last - 1), others,
                                 max(0, last + 1 - number)))
                last = number
                others = 0
            k += 1
    return total, first, gaps


# -- standard error ----------------------------------------------------------------------

def told_ms(line):
    """The milliseconds a line of standard error says were lost, or None."""
    if "ms of audio lost" not in line:
        return None
    words = line.replace(":", " ").split()
    try:
        return float(words[words.index("ms") - 1])
    except (ValueError, IndexError):
        return None


def data_frames(path):
    try:
        return max(0, os.path.getsize(path) - 44) // 4
    except OSError:
        return 0


class ErrorReader:
    """Reads the recorder's standard error as it comes: each line with when it came and how
    many frames the file held then, echoed and kept in a log of the run."""

    def __init__(self, stream, path, log_path, started):
        self.lines = []  # (s since the start, frames in the file, line)
        self.path = path
        self.started = started
        self.log = open(log_path, "w")
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode(errors="replace").rstrip("\n")
            entry = (time.monotonic() - self.started, data_frames(self.path), line)
            self.lines.append(entry)
            self.log.write(f"{entry[0]:9.2f} s  {entry[1]:>11} frames  {line}\n")
            self.log.flush()
            print(f"stderr at {entry[0]:.2f} s (file {entry[1] / RATE:.2f} s): {line}",
                  flush=True)

    def close(self):
        self.thread.join(5)
        self.log.close()


# -- the machine's load --------------------------------------------------------------------

def _cpu_s(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def _busiest(count=3):
    out = subprocess.run(["ps", "-eo", "pcpu,comm", "--sort=-pcpu", "--no-headers"],
                         capture_output=True, text=True).stdout.splitlines()
    return ", ".join(" ".join(line.split()) for line in out[:count])


def _cpu_busy():
    """(busy, total) jiffies of the whole machine so far."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return sum(fields) - idle, sum(fields)


_last_busy = [None]


def sample_load(rec, started, path):
    """(s since the start, load averages, the recorder's CPU time [s], frames in the file,
    the busiest processes, the machine's busy share since the previous sample)."""
    load = os.getloadavg()
    busy = _cpu_busy()
    share = None
    if _last_busy[0] is not None and busy[1] > _last_busy[0][1]:
        share = (busy[0] - _last_busy[0][0]) / (busy[1] - _last_busy[0][1])
    _last_busy[0] = busy
    cpu = _cpu_s(rec.proc.pid)
    return (time.monotonic() - started, load, cpu, data_frames(path), _busiest(), share)


# -- the run -------------------------------------------------------------------------------

def capture_clients(env):
    out = subprocess.run(["pactl", "list", "source-outputs"], env=env, capture_output=True,
                         text=True).stdout
    return [line.split("=", 1)[1].strip().strip('"') for line in out.splitlines()
            if line.strip().startswith("application.name = ")]


# How the ALSA plugins name a recording stream: PipeWire's own, and the pulse plugin.
STREAM_NAMES = {"pipewire-alsa": "PipeWire ALSA [", "pipewire": "ALSA plug-in [",
                "pulse": "ALSA plug-in ["}


def record(binary, server, minutes, work):
    out = os.path.join(work, "soak.wav")
    samples = []
    with desktop(server=server) as d:
        player = Player(d)
        time.sleep(1.0)
        rec = Recorder(d, binary, work, stderr=subprocess.PIPE)
        started = time.monotonic()
        errors = ErrorReader(rec.proc.stderr, out, os.path.join(work, "stderr.log"), started)
        try:
            rec.type_name(out)
            for name in ("44k", "stereo", "16bits"):
                rec.click(name)
            rec.click("record")
            deadline = time.monotonic() + 5
            names = []
            while time.monotonic() < deadline and not names:
                names = capture_clients(d.env)
                time.sleep(0.1)
            want = STREAM_NAMES[server]
            if not check(f"the recording runs, through {want.split(' [')[0]}",
                         names and all(n.startswith(want) for n in names), ", ".join(names)):
                return None
            recording_from = time.monotonic()
            end = recording_from + 60 * minutes
            next_sample = recording_from
            while time.monotonic() < end:
                if time.monotonic() >= next_sample:
                    s = sample_load(rec, started, out)
                    samples.append(s)
                    busy = f"{100 * s[5]:.0f}%" if s[5] is not None else "-"
                    print(f"at {s[0]:.0f} s: load {s[1][0]:.2f} {s[1][1]:.2f} {s[1][2]:.2f}, "
                          f"CPUs {busy} busy, "
                          f"recorder CPU {s[2]:.1f} s, file {s[3] / RATE:.1f} s; busiest (ps): {s[4]}",
                          flush=True)
                    next_sample += SAMPLE_S
                    # The pointer moved now and then: an hour without input must not let
                    # the display's screen saver stand between STOP and its click.
                    rec.aim("exit")
                    if not rec.alive():
                        check("the recorder runs throughout", False,
                              f"exited with {rec.proc.returncode}")
                        return None
                time.sleep(min(1.0, max(0.0, end - time.monotonic())))
            s = sample_load(rec, started, out)
            samples.append(s)
            rec.click("stop")
            stopped_at = time.monotonic()
            boxed = 0
            while rec.message_box(timeout=3):
                boxed += 1
            player.stop()
            rec.click("exit")
            check("EXIT ends the program", rec.wait_exit(10) == 0)
        finally:
            rec.kill()
            errors.close()
        recorded_s = stopped_at - recording_from
    return out, errors.lines, samples, recorded_s, boxed


def analyse(server, out, lines, samples, recorded_s, boxed):
    total, first, gaps = tape_gaps(out)
    print(f"on {server}: {recorded_s / 60:.2f} min from RECORD to STOP; the file holds "
          f"{total / RATE:.2f} s ({total} frames), from tape frame {first}", flush=True)
    if first is None:
        check("the file holds the tape", False)
        return
    # The rate the file grew at through the run against the system's clock: the sink's
    # clock against it, as the ledger sees it (the first and last samples are skipped, as
    # they fall in the start and the end).
    mid = [s for s in samples[1:-1] if s[3] > 0]
    if len(mid) >= 2:
        ppm = 1e6 * ((mid[-1][3] - mid[0][3]) / (mid[-1][0] - mid[0][0]) / RATE - 1)
        print(f"the file grew at {ppm:+.0f} ppm of {RATE} Hz against the system's clock "
              f"(±{1e6 * 0.5 * RATE / (mid[-1][0] - mid[0][0]) / RATE:.0f} ppm of "
              "buffering)", flush=True)
    missing = sum(g[1] for g in gaps)
    others = sum(g[2] for g in gaps)
    repeated = sum(g[3] for g in gaps)
    print(f"tape gaps: {len(gaps)}, {ms(missing):.0f} ms of the tape missing, "
          f"{ms(others):.0f} ms of other frames in its place, {ms(repeated):.0f} ms repeated",
          flush=True)
    for at, lost, other, again in gaps:
        print(f"  tape gap at {at / RATE:.3f} s of the file: {ms(lost):.1f} ms missing, "
              f"{ms(other):.1f} ms other frames, {ms(again):.1f} ms repeated", flush=True)
    told = [(t, frames, line, told_ms(line)) for t, frames, line in lines]
    losses = [x for x in told if x[3] is not None]
    other_lines = [x for x in told if x[3] is None]
    print(f"losses told: {len(losses)}, {sum(x[3] for x in losses):.0f} ms in all"
          + "".join(f"\n  at {t:.2f} s (file {f / RATE:.2f} s): {line}"
                    for t, f, line, _ in losses), flush=True)
    for t, f, line, _ in other_lines:
        print(f"  other line at {t:.2f} s: {line}", flush=True)
    # Each told loss against the gaps near where the file stood as it was told: the tape's
    # frames missing there, or the time missing (frames that stand in are not lost time).
    used = set()
    false_reports = []
    for t, f, line, said in losses:
        match = None
        for i, (at, lost, other, _) in enumerate(gaps):
            if i in used or abs(at - f) > NEAR_S * RATE:
                continue
            if min(abs(said - ms(lost)), abs(said - ms(max(0, lost - other)))) <= MATCH_MS:
                match = i
                break
        if match is None:
            false_reports.append(f"{said:.0f} ms at {t:.2f} s")
        else:
            used.add(match)
    untold = [g for i, g in enumerate(gaps) if i not in used and g[1] > g[2]]
    print(f"gaps the tape shows that nothing told: {len(untold)}"
          + "".join(f"\n  at {g[0] / RATE:.3f} s: {ms(g[1] - g[2]):.1f} ms" for g in untold),
          flush=True)
    check("no loss told that the tape does not show", not false_reports,
          ", ".join(false_reports) or f"{len(losses)} told, all on the tape")
    check("no other trouble told", not any(
        "overrun" in line or "input lost" in line or "input not back" in line
        for _, _, line, _ in other_lines), "; ".join(x[2] for x in other_lines))
    print(f"lost-audio boxes at STOP: {boxed}", flush=True)
    if samples:
        loads = [s[1][0] for s in samples]
        shares = [s[5] for s in samples if s[5] is not None]
        if shares:
            print(f"the machine's CPUs busy between samples: min {100 * min(shares):.0f}%, "
                  f"max {100 * max(shares):.0f}%, mean {100 * sum(shares) / len(shares):.0f}%",
                  flush=True)
        cpu = [s[2] for s in samples if s[2] is not None]
        print(f"load (1 min) through the run: min {min(loads):.2f}, max {max(loads):.2f}, "
              f"mean {sum(loads) / len(loads):.2f} on {os.cpu_count()} CPUs; recorder CPU "
              f"{(cpu[-1] - cpu[0]) / max(1e-9, (samples[-1][0] - samples[0][0]) / 60):.2f} "
              "s a minute" if len(cpu) >= 2 else "", flush=True)


def main():
    parser = argparse.ArgumentParser(description="A long real-time recording of a counter "
                                     "tape: every loss told is one the tape shows.")
    parser.add_argument("--server", choices=SERVERS, default="pulse")
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--work", help="the folder for the run's files (kept); a temporary "
                        "one, removed at the end, if none is named")
    parser.add_argument("binary")
    args = parser.parse_args()
    if args.work:
        os.makedirs(args.work, exist_ok=True)
        work = args.work
    else:
        work = tempfile.mkdtemp(prefix="tuvlan-soak-")
    print(f"== soak on {args.server}, {args.minutes:g} min, in {work}", flush=True)
    try:
        got = record(os.path.abspath(args.binary), args.server, args.minutes, work)
        if got is not None:
            analyse(args.server, *got)
    except Exception as e:  # noqa: BLE001
        traceback.print_exc()
        check("the soak ran to its end", False, repr(e))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    passed = sum(RESULTS)
    failed = len(RESULTS) - passed
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed or not RESULTS else 0)


if __name__ == "__main__":
    main()
