# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-program runs of the recorder: a real window under Xvfb driven with xdotool, a
private sound server (PulseAudio, or PipeWire with pipewire-pulse) playing a synthetic tape
in real time, and the files read back. ALSA's "default" reaches the server through the pulse
plugin, or with --server pipewire-alsa through PipeWire's own ALSA plugin.

    python3 e2e.py [--server pulse|pipewire|pipewire-alsa] <binary> <scenario>...
                                            (scenarios: see SCENARIOS below)

Prints one line per check and 'N passed, N failed' at the end; exits 1 on any failure."""

import argparse
import glob
import math
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tape as tapes  # noqa: E402
import wavcheck  # noqa: E402
from desktop import SERVERS, desktop, gtk_font  # noqa: E402
from recorder import LAMP_QUIET, LAMP_SOUND, Recorder, Screenshot  # noqa: E402

RESULTS = []
SKIPPED = []
SILENCE = 64  # [sample magnitude] below which a 16-bit frame counts as silent
# [s] What a file cut off mid-buffer may lack against arecord recording beside it: the
# half-second buffer being filled, the frames still on their way (arecord asks for 125 ms
# periods), and 50 ms for the two processes' moments, as the tail scenarios allow.
CUT_SLACK = 0.5 + 0.125 + 0.05
SERVER = "pulse"  # the sound server every scenario's desktop runs; set from the command line


def session(**kwargs):
    """The private desktop a scenario runs in, on the sound server chosen for this run."""
    return desktop(server=SERVER, **kwargs)


def check(name, ok, detail=""):
    RESULTS.append(bool(ok))
    print(f"{'PASS' if ok else 'FAIL'}: {name}" + (f" ({detail})" if detail else ""), flush=True)
    return ok


def skip(why):
    SKIPPED.append(why)
    print(f"SKIP: {why}", flush=True)


def capture_streams(env):
    """How many recording streams the sound server has: 1 while the recorder captures."""
    out = subprocess.run(["pactl", "list", "short", "source-outputs"], env=env,
                         capture_output=True, text=True).stdout
    return len([line for line in out.splitlines() if line.strip()])


def capture_clients(env):
    """The application names of the sound server's recording streams."""
    out = subprocess.run(["pactl", "list", "source-outputs"], env=env, capture_output=True,
                         text=True).stdout
    return [line.split("=", 1)[1].strip().strip('"') for line in out.splitlines()
            if line.strip().startswith("application.name = ")]


# How the ALSA plugins name a stream: PipeWire's own, and the pulse plugin.
ALSA_STREAM_NAMES = {"pipewire-alsa": "PipeWire ALSA [", "pulse": "ALSA plug-in ["}


def check_route(d, who="the recorder's"):
    """Every recording stream goes through the ALSA plugin this run is for, so that a
    configuration that fell back to another path cannot pass for it."""
    if d.server == "pulse":
        return True  # one path only
    want = ALSA_STREAM_NAMES["pipewire-alsa" if d.server == "pipewire-alsa" else "pulse"]
    names = capture_clients(d.env)
    return check(f"{who} stream goes through {want.split(' [')[0]}",
                 names and all(name.startswith(want) for name in names), ", ".join(names))


def wait_for(predicate, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def valid_wav(path, rate, channels, bits):
    """The file opens in wave and in sox with this format; returns (params, samples)."""
    try:
        params, samples = wavcheck.read(path)
        sox = wavcheck.soxi(path)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        check(f"{os.path.basename(path)} opens in wave and sox", False, str(e))
        return None, None
    ok = (params.framerate, params.nchannels, params.sampwidth * 8) == (rate, channels, bits)
    ok &= (sox["rate"], sox["channels"], sox["bits"], sox["frames"]) == (
        rate, channels, bits, params.nframes)
    check(f"{os.path.basename(path)} opens in wave and sox as {rate} Hz/{channels} ch/{bits} bit",
          ok, f"wave {params.framerate}/{params.nchannels}/{params.sampwidth * 8}, sox {sox}")
    return params, samples


def tone_tape(work, seconds):
    """A steady 440 Hz tone at 0.4 of full scale, written for paplay; returns its path."""
    t = tapes.Tape()
    t.track([lambda: t.tone(seconds, 440, 0.4)], 0.4)
    path = os.path.join(work, "tone.wav")
    t.write(path)
    return path


def record_into(rec, d, name):
    """Types the name, presses RECORD and waits until the capture runs."""
    rec.type_name(name)
    rec.click("record")
    return wait_for(lambda: capture_streams(d.env) == 1, 5) and check_route(d)


# -- scenarios -----------------------------------------------------------------------

def album(binary, work):
    """Automatic splitting with the leading silence dropped: one file per track, the inner
    quiet passage kept inside its track, and a stop by itself after the last track that
    leaves no file for the silence after it."""
    t = tapes.album()
    tape_path = os.path.join(work, "album-tape.wav")
    t.write(tape_path)
    with session() as d:
        rec = Recorder(d, binary, work)
        try:
            rec.type_name("album.wav")
            rec.click("skip_silence")
            rec.click("auto_split")
            rec.click("record")
            check("recording starts", wait_for(lambda: capture_streams(d.env) == 1, 5))
            check_route(d)
            started = time.monotonic()
            player = d.play(tape_path)
            # Screenshots inside the loud last track, a few while the server's latency
            # brings it to the recorder.
            loud_at = t.tracks[2][0] + 1.2
            time.sleep(max(0, loud_at - (time.monotonic() - started)))
            for _ in range(10):
                shot = Screenshot(d.env)
                left, right, lamp = rec.meters(shot)
                lit = left.count("1") >= 15 and right.count("1") >= 15 and lamp == LAMP_SOUND
                if lit:
                    break
                time.sleep(0.2)
            check("meters lit and the lamp dim while a track plays", lit,
                  f"{left} {right} {lamp}")
            player.wait()
            ended = started + t.tracks[2][1]
            stopped = wait_for(lambda: capture_streams(d.env) == 0, 40, 0.2)
            after = time.monotonic() - ended
            check("stops by itself about twenty seconds after the last track",
                  stopped and 18 <= after <= 28, f"{after:.1f} s")
            time.sleep(0.5)
            shot = Screenshot(d.env, os.path.join(work, "stopped.png"))
            left, right, lamp = rec.meters(shot)
            check("after the stop all segments unlit and the lamp bright",
                  left == "0" * 20 and right == "0" * 20 and lamp == LAMP_QUIET,
                  f"{left} {right} {lamp}")
        finally:
            rec.kill()

    files = sorted(glob.glob(os.path.join(work, "album*.wav")))
    names = [os.path.basename(f) for f in files if not f.endswith("-tape.wav")]
    check("one numbered file per track, and none left of the one the stop ended",
          names == ["album001.wav", "album002.wav", "album003.wav"], str(names))
    with open(os.path.join(work, "recorder.log")) as log:
        said = log.read()
    removed = f'"{os.path.join(work, "album004.wav")}" removed: no audio reached it'
    check("standard error names the file the stop removed", removed in said, said.strip()[-300:])
    for i, (start, end, amp) in enumerate(t.tracks):
        path = os.path.join(work, f"album{i + 1:03d}.wav")
        if not os.path.exists(path):
            continue
        params, samples = valid_wav(path, 44100, 2, 16)
        if samples is None:
            continue
        span = wavcheck.sound_span(samples, 2, 44100, SILENCE)
        if not check(f"track {i + 1} has sound", span is not None):
            continue
        length = span[1] - span[0]
        check(f"track {i + 1} sound lasts as long as the track (within a buffer)",
              abs(length - (end - start)) <= 0.5, f"{length:.2f} s vs {end - start:.2f} s")
        check(f"track {i + 1} leading silence dropped", span[0] < 0.5, f"{span[0]:.2f} s")
        level = wavcheck.peak(samples) / 32767
        check(f"track {i + 1} level matches", abs(level - amp) <= 0.05 * amp + 0.01,
              f"{level:.3f} vs {amp}")


def leading_silence_kept(binary, work):
    """Without the option the leading silence stays; a format picked with the radio buttons."""
    t = tapes.Tape()
    t.silence(2.0)
    t.track([lambda: t.tone(2.0, 660, 0.5)], 0.5)
    tape_path = os.path.join(work, "tape.wav")
    t.write(tape_path)
    with session() as d:
        rec = Recorder(d, binary, work)
        try:
            rec.type_name(os.path.join(work, "kept.wav"))
            rec.click("22k")
            rec.click("mono")
            rec.click("8bits")
            rec.click("record")
            check("recording starts", wait_for(lambda: capture_streams(d.env) == 1, 5))
            d.play(tape_path).wait()
            time.sleep(1.0)
            rec.click("stop")
            check("STOP ends the capture", wait_for(lambda: capture_streams(d.env) == 0, 5))
            # The meters go dark once STOP has completed the file, after its last sync: a
            # busy disk's wait.
            dark = wait_for(lambda: _meters_dark(rec, d)[0], 20)
            check("after STOP all segments unlit and the lamp bright", dark,
                  _meters_dark(rec, d)[1])
        finally:
            rec.kill()
    params, samples = valid_wav(os.path.join(work, "kept.wav"), 22050, 1, 8)
    if samples is not None:
        span = wavcheck.sound_span(samples, 1, 22050, 2)
        # The server may drop a little of a stream's start; most of the 2 s must be there.
        check("leading silence kept", span is not None and span[0] >= 1.0,
              f"sound from {span[0]:.2f} s" if span else "no sound")
        check("the tone is all there", span is not None and abs(span[1] - span[0] - 2.0) < 0.05,
              f"{span[1] - span[0]:.3f} s" if span else "")


def next_file(binary, work):
    """NEXT FILE during a track: the two files joined are the continuous recording."""
    t = tapes.ramp(6.0)
    tape_path = os.path.join(work, "ramp.wav")
    t.write(tape_path)
    with session() as d:
        rec = Recorder(d, binary, work)
        try:
            check("recording starts", record_into(rec, d, os.path.join(work, "take.wav")))
            player = d.play(tape_path)
            time.sleep(3.2)
            rec.click("next_file")
            player.wait()
            time.sleep(1.5)
            rec.click("stop")
            wait_for(lambda: capture_streams(d.env) == 0, 5)
        finally:
            rec.kill()
    _, first = valid_wav(os.path.join(work, "take.wav"), 44100, 2, 16)
    _, second = valid_wav(os.path.join(work, "take001.wav"), 44100, 2, 16)
    if first is None or second is None:
        return
    check("NEXT FILE split the ramp between the files",
          wavcheck.peak(first) > 0 and wavcheck.peak(second) > 0)
    joined = first + second
    frames = len(joined) // 2
    # The sound server may hand over the start of a stream late, so the ramp is taken up
    # wherever the recording first holds it; from there on every frame must follow.
    begin = next((i for i in range(frames) if joined[2 * i] != 0), None)
    if not check("the ramp is recorded", begin is not None):
        return
    index = ((joined[2 * begin] + 32768) * pow(7, -1, 65536)) % 65536
    total = len(t.frames) // 4
    count = 0
    for j in range(begin, frames):
        expected = ((index + count) * 7) % 65536 - 32768
        if joined[2 * j] != expected or joined[2 * j + 1] != -1 - expected:
            break
        count += 1
    check("every frame of the ramp once, in order, across the two files",
          index + count == total and index < 44100,
          f"frames {index} to {index + count} of {total} follow each other")


def reference_recorder(d, path):
    """arecord recording the default input beside the recorder, from now on: what was
    captured. Returns it once its stream runs, or None."""
    proc = subprocess.Popen(
        ["arecord", "-q", "-D", "default", "-f", "S16_LE", "-r", "44100", "-c", "2", path],
        env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if wait_for(lambda: capture_streams(d.env) == 2, 5):
        return proc
    proc.kill()
    proc.wait()
    return None


def tone_seconds(samples):
    """How long the tone lasts in a recording of it, or None when it holds none."""
    span = wavcheck.sound_span(samples, 2, 44100, SILENCE)
    return None if span is None else span[1] - span[0]


def killed(binary, work):
    """SIGKILL mid-track: the file is a valid WAV up to its last buffer."""
    tape_path = tone_tape(work, 4.0)
    theirs = os.path.join(work, "arecord.wav")
    with session() as d:
        rec = Recorder(d, binary, work)
        record_into(rec, d, os.path.join(work, "killed.wav"))
        reference = reference_recorder(d, theirs)
        if not check("arecord records beside it", reference is not None):
            rec.kill()
            return
        player = d.play(tape_path)
        time.sleep(2.5)
        # The file takes its name once its header is on the disk: a busy disk's wait.
        check("the file has its name", wait_for(
            lambda: os.path.exists(os.path.join(work, "killed.wav")), 20))
        os.kill(rec.proc.pid, signal.SIGKILL)
        reference.send_signal(signal.SIGINT)
        reference.wait()
        rec.kill()
        player.wait()
    params, samples = valid_wav(os.path.join(work, "killed.wav"), 44100, 2, 16)
    if params is not None:
        # arecord's header is unfinished after SIGINT; its data is all there.
        ours_s, theirs_s = tone_seconds(samples), tone_seconds(wavcheck.read(theirs)[1])
        # And no more than arecord's, but for the period that may not have reached arecord's
        # file and the two moments.
        check("the killed recording keeps its whole buffers",
              None not in (ours_s, theirs_s)
              and theirs_s - CUT_SLACK <= ours_s <= theirs_s + 0.125 + 0.05,
              f"recorder {ours_s or 0:.2f} s, arecord {theirs_s or 0:.2f} s of the tone")
        check("the killed recording holds the tone", wavcheck.peak(samples) > 0.35 * 32767)


def _log_time(rec, text, since, timeout):
    """Seconds from since until text appeared on the recorder's standard error, or None."""
    def said():
        with open(rec.log.name, errors="replace") as f:
            return text in f.read()
    if not wait_for(said, timeout, step=0.02):
        return None
    return time.monotonic() - since


def _log_line(rec, text):
    return next(iter(_log_lines(rec, text)), "")


def _log_lines(rec, text):
    """Every line of the recorder's standard error so far that holds text."""
    with open(rec.log.name, errors="replace") as f:
        return [line.strip() for line in f if text in line]


def _meters_dark(rec, d):
    left, right, lamp = rec.meters(Screenshot(d.env))
    return left == "0" * 20 and right == "0" * 20 and lamp == LAMP_QUIET, f"{left} {right} {lamp}"


def _data_bytes(path):
    """The data size the header states now (the sizes follow every buffer)."""
    try:
        with open(path, "rb") as f:
            header = f.read(44)
    except FileNotFoundError:
        return 0
    return int.from_bytes(header[40:44], "little") if len(header) == 44 else 0


def _lose_input(rec, d, tape_path):
    """Plays the tone, kills the server 3 s in and checks that the recorder saw it: the
    line on standard error within 1 s and the meters dark. Returns the moment of the kill."""
    played_at = time.monotonic()
    d.play(tape_path)
    # The server's latency brings the tone to the recorder a little later.
    lit = wait_for(lambda: not _meters_dark(rec, d)[0], 2.8, step=0.2)
    check("the meters are lit while the tone plays", lit, _meters_dark(rec, d)[1])
    time.sleep(max(0.0, played_at + 3.0 - time.monotonic()))
    killed_at = time.monotonic()
    d.kill_server()
    noticed = _log_time(rec, "input lost: ", killed_at, 5)
    print(f"input lost noticed after {noticed:.2f} s" if noticed is not None else
          "input lost never noticed", flush=True)
    check("standard error says the input was lost, within 1 s",
          noticed is not None and noticed <= 1.0, _log_line(rec, "input lost: "))
    check("the line names the input and the reason",
          _log_line(rec, "input lost: ").startswith('tuvlan: input lost: ALSA "default": '))
    time.sleep(max(0.0, killed_at + 1.5 - time.monotonic()))
    dark, detail = _meters_dark(rec, d)
    check("the meters and the lamp show no input 1.5 s after the loss", dark, detail)
    return killed_at


def server_killed(binary, work):
    """The sound server dies mid-recording and does not come back: the file is completed
    at the loss, the meters go dark, and the recording ends by itself with the message."""
    tape_path = tone_tape(work, 8.0)
    ours = os.path.join(work, "server.wav")
    with session() as d:
        rec = Recorder(d, binary, work)
        try:
            if not check("recording starts", record_into(rec, d, ours)):
                return
            killed_at = _lose_input(rec, d, tape_path)
            params, _ = valid_wav(ours, 44100, 2, 16)
            if params is not None:
                ok, detail = sizes_final(ours)
                check("the file is complete at the loss with what came before",
                      params.nframes >= 1.5 * 44100 and ok,
                      f"{params.nframes / 44100:.2f} s; {detail}")
            # The message's text is pinned by the dialog's own tests; here, that it comes.
            boxed = rec.message_box(timeout=max(0.5, killed_at + 13 - time.monotonic()))
            ended = time.monotonic() - killed_at
            print(f"recording ended by itself {ended:.2f} s after the loss", flush=True)
            check("within 13 s the recording ends by itself with a message",
                  boxed and ended <= 13, f"{ended:.2f} s")
            while rec.message_box(1):
                pass
            check("standard error says the input did not come back",
                  _log_line(rec, "input not back: ") != "", _log_line(rec, "input not back: "))
            check("the program goes on", rec.alive())
            rec.type_name(os.path.join(work, "again.wav"))
            rec.click("record")
            check("RECORD without a server shows its message", rec.message_box())
            check("and the program goes on", rec.alive())
            check("the failed start leaves no file",
                  not os.path.exists(os.path.join(work, "again.wav")))
            # Into the name of the file just recorded: it stays as it was.
            with open(ours, "rb") as f:
                recorded = f.read()
            rec.type_name(ours)
            rec.click("record")
            check("RECORD into an existing name without a server shows its message",
                  rec.message_box())
            with open(ours, "rb") as f:
                check("and the file of that name is untouched", f.read() == recorded)
            hidden = [n for n in os.listdir(work) if n.startswith(".tuvlan-")]
            check("and nothing else is left behind", not hidden, str(hidden))
            rec.click("exit")
            check("EXIT ends the program", rec.wait_exit(10) == 0)
        finally:
            rec.kill()


def server_restarted(binary, work):
    """The sound server dies 3 s into a recording and a new one starts 2 s later: the
    first file keeps what came before the loss (as much as parecord kept beside it), the
    capture goes on by itself in the next numbered file, and STOP tells the lost time."""
    tape_path = tone_tape(work, 10.0)
    ours = os.path.join(work, "take.wav")
    after = os.path.join(work, "take001.wav")
    theirs = os.path.join(work, "parecord.wav")
    with session() as d:
        rec = Recorder(d, binary, work)
        reference = None
        try:
            if not check("recording starts", record_into(rec, d, ours)):
                return
            reference = subprocess.Popen(
                ["parecord", "--file-format=wav", "--format=s16le", "--rate=44100",
                 "--channels=2", theirs], env=d.env, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE)
            if not check("parecord records beside it",
                         wait_for(lambda: capture_streams(d.env) == 2, 5)):
                return
            killed_at = _lose_input(rec, d, tape_path)
            try:
                reference.wait(5)
            except subprocess.TimeoutExpired:
                pass
            time.sleep(max(0.0, killed_at + 2.0 - time.monotonic()))
            d.restart_server()
            restarted_at = time.monotonic()
            d.play(tape_path)
            went_on = wait_for(lambda: _data_bytes(after) > 0,
                               max(0.5, killed_at + 6 - time.monotonic()), step=0.02)
            print(f"capture went on in the next file {time.monotonic() - killed_at:.2f} s "
                  f"after the loss, {time.monotonic() - restarted_at:.2f} s after the restart",
                  flush=True)
            check("within 6 s of the loss the capture goes on in the next numbered file",
                  went_on, f"{_data_bytes(after)} bytes in take001.wav")
            back = _log_line(rec, "input back: ")
            check("standard error says the input is back and the time lost", back != "", back)
            time.sleep(2.0)
            rec.click("stop")
            # The message gives the lost time (pinned by the dialog's tests); standard error
            # gave it in milliseconds.
            check("STOP shows the lost-audio message", rec.message_box())
            check("STOP ends the capture", wait_for(lambda: capture_streams(d.env) == 0, 5))
        finally:
            if reference is not None and reference.poll() is None:
                reference.kill()
                reference.wait()
            rec.kill()

    _, first = valid_wav(ours, 44100, 2, 16)
    ok, detail = sizes_final(ours)
    check("the first file has its final sizes", ok, detail)
    _, second = valid_wav(after, 44100, 2, 16)
    if second is not None:
        check("the next file holds the tone played to the new server",
              wavcheck.sound_span(second, 2, 44100, SILENCE) is not None)
    spans = tone_beside(first, theirs, "parecord")
    if spans is None:
        return
    ours_s, theirs_s = spans
    print(f"before the loss: recorder {ours_s:.3f} s of the tone, parecord {theirs_s:.3f} s",
          flush=True)
    check("the first file holds as much of the tone as parecord kept, less 0.25 s",
          ours_s >= theirs_s - 0.25,
          f"recorder {ours_s:.3f} s, parecord {theirs_s:.3f} s, "
          f"difference {1000 * (theirs_s - ours_s):+.0f} ms")


def tone_beside(samples, theirs, reference_name):
    """The seconds of tone in our samples and in the file of the reference recorder that
    recorded beside it, or None (the failing check recorded) when either is missing."""
    try:
        # arecord leaves its header unfinished when SIGINT interrupts a read; its data is
        # all there, which is what it is here for.
        _, ref_samples = wavcheck.read(theirs)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        check(f"{reference_name}'s file can be read", False, str(e))
        return None
    if samples is None:
        return None
    spans = [wavcheck.sound_span(x, 2, 44100, SILENCE) for x in (samples, ref_samples)]
    if not check("both files hold the tone", None not in spans):
        return None
    return tuple(end - begin for begin, end in spans)


def sizes_final(path):
    """The header's sizes describe the file exactly, pad byte included."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        header = f.read(44)
    riff = int.from_bytes(header[4:8], "little")
    data = int.from_bytes(header[40:44], "little")
    return (riff == size - 8 and data + 44 + (data & 1) == size,
            f"RIFF {riff}, data {data}, file {size}")


# The recorders the tail is measured against, each stopped by one SIGINT.
TAIL_REFERENCES = {
    "arecord": ["arecord", "-q", "-D", "default", "-f", "S16_LE", "-r", "44100", "-c", "2"],
    # With a short latency, so that it keeps what the server had when SIGINT came.
    "parecord": ["parecord", "--rate=44100", "--channels=2", "--format=s16le",
                 "--file-format=wav", "--latency-msec=50"],
}


def _tail(binary, work, stop, reference_name="arecord", recorder_kw=None, midway=None,
          exit_within=10):
    """The recorder and a reference recorder record one tone at once from the default input
    and are stopped at the same moment before it ends: the recorder must keep as much of it.
    stop is "STOP", or the signals the recorder is sent, 0.05 s apart ("SIGTERM SIGTERM");
    midway(rec), if given, runs while the tone plays, before the stop; after signals the
    program must end within exit_within seconds."""
    seconds = 6.0
    tape_path = tone_tape(work, seconds)
    ours = os.path.join(work, "tail.wav")
    theirs = os.path.join(work, f"{reference_name}.wav")
    with session() as d:
        rec = Recorder(d, binary, work, **(recorder_kw or {}))
        reference = None
        try:
            if not check("recording starts", record_into(rec, d, ours)):
                return
            reference = subprocess.Popen(
                TAIL_REFERENCES[reference_name] + [theirs], env=d.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if not check(f"{reference_name} records beside it",
                         wait_for(lambda: capture_streams(d.env) == 2, 5)):
                return
            if reference_name == "arecord":
                check_route(d, "arecord's and the recorder's")
            if stop == "STOP":
                rec.aim("stop")
            player = d.play(tape_path)
            if midway is not None:
                midway(rec)
                if stop == "STOP":
                    rec.aim("stop")
            time.sleep(seconds / 2 + 0.4)  # an odd place inside a half-second buffer
            # The click leaves first: xdotool needs a few milliseconds to reach the X
            # server, which SIGINT to arecord does not. How much later the SIGINT left than
            # the stop, on a busy machine, is what the reference got on top.
            sent = time.monotonic()
            if stop == "STOP":
                clicker = rec.press_aimed()
                reference.send_signal(signal.SIGINT)
                late = time.monotonic() - sent
                clicker.wait()
            else:
                first, *later = stop.split()
                rec.proc.send_signal(getattr(signal, first))
                reference.send_signal(signal.SIGINT)
                late = time.monotonic() - sent
                for name in later:
                    time.sleep(0.05)
                    rec.proc.send_signal(getattr(signal, name))
            try:
                reference.wait(5)
            except subprocess.TimeoutExpired:
                pass
            check(f"{reference_name} ends on SIGINT", reference.returncode is not None,
                  reference.stderr.read().decode(errors="replace").strip()
                  if reference.returncode is not None else "still running")
            if stop == "STOP":
                check("STOP ends the capture", wait_for(lambda: capture_streams(d.env) == 0, 5))
                time.sleep(0.3)
                check("the program goes on after STOP", rec.alive())
            else:
                status = rec.wait_exit(exit_within)
                check(f"{stop} ends the program with status 0 within {exit_within} s",
                      status == 0, f"status {status}, {time.monotonic() - sent:.2f} s")
            player.kill()
            player.wait()
        finally:
            if reference is not None and reference.poll() is None:
                reference.kill()
                reference.wait()
            rec.kill()

    _, our_samples = valid_wav(ours, 44100, 2, 16)
    ok, detail = sizes_final(ours)
    check("the recorder's file has its final sizes", ok, detail)
    spans = tone_beside(our_samples, theirs, reference_name)
    if spans is None:
        return
    ours_s, theirs_s = spans
    print(f"tail after {stop}: recorder {ours_s:.3f} s of the tone, "
          f"{reference_name} {theirs_s:.3f} s, its SIGINT {1000 * late:.1f} ms after the stop",
          flush=True)
    # Otherwise the files would be compared on the tone's end, not on the stop.
    check("both were stopped inside the tone", theirs_s < seconds - 1.0, f"{theirs_s:.3f} s")
    check(f"after {stop} the recorder holds as much of the tone as {reference_name}, "
          "less 50 ms at most", ours_s >= theirs_s - late - 0.05,
          f"recorder {ours_s:.3f} s, {reference_name} {theirs_s:.3f} s, "
          f"difference {1000 * (theirs_s - ours_s):+.0f} ms, "
          f"its SIGINT {1000 * late:.1f} ms after the stop")


def stop_tail(binary, work):
    """STOP keeps the tail: nothing captured before the click is lost."""
    _tail(binary, work, "STOP")


def sigterm_tail(binary, work):
    """SIGTERM ends the program as EXIT does: status 0 and a complete file with the tail."""
    _tail(binary, work, "SIGTERM")


def sigterm_twice_tail(binary, work):
    """A second SIGTERM 0.05 s after the first never cuts the tail: as much as parecord keeps
    with one SIGINT, and status 0."""
    _tail(binary, work, "SIGTERM SIGTERM", reference_name="parecord")


def sigint_twice_tail(binary, work):
    """The same for Ctrl+C pressed twice."""
    _tail(binary, work, "SIGINT SIGINT", reference_name="parecord")


def closed_stderr(binary, work):
    """With standard error a pipe whose reader has gone, a line written there mid-recording
    is lost and nothing else: the recording goes on, and STOP keeps its tail."""
    read_end, write_end = os.pipe()
    # Qt writes one line to standard error for each pointer move over the window.
    env = {"QT_LOGGING_RULES": "qt.qpa.input.events=true", "QT_FORCE_STDERR_LOGGING": "1"}

    def move(rec, step):
        x, y = rec.centre("lamp")
        subprocess.run(["xdotool", "mousemove", "--sync", str(x - 40 - step), str(y)],
                       env=rec.env, capture_output=True)

    def lines_to_closed_stderr(rec):
        said = b""
        move(rec, 0)
        deadline = time.monotonic() + 5
        while b"mouse motion" not in said and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.1)
            if ready:
                said += os.read(read_end, 65536)
        check("a pointer move writes a line to standard error", b"mouse motion" in said,
              said.decode(errors="replace").strip().splitlines()[-1] if said else "nothing")
        os.close(read_end)  # the reader is gone
        for step in range(1, 6):
            move(rec, step)
        time.sleep(0.3)
        check("the recording survives lines written to a closed standard error", rec.alive(),
              "" if rec.alive() else f"status {rec.proc.returncode}")

    try:
        _tail(binary, work, "STOP", recorder_kw={"extra_env": env, "stderr": write_end},
              midway=lines_to_closed_stderr)
    finally:
        os.close(write_end)


def sigterm_open(binary, work):
    """SIGTERM ends the program as EXIT does whatever stands in front of the window: the
    window menu (right button, Menu key), SELECT's dialog, Qt's own or the desktop's. The
    program ends within 5 s with status 0 and the tail kept."""
    gtk = {"QT_QPA_PLATFORMTHEME": "gtk3", "GSETTINGS_BACKEND": "memory"}

    def right_click(rec):
        # Beside EXIT, where no control is.
        l, t, r, b = rec.rect("exit")
        subprocess.run(["xdotool", "mousemove", "--sync", str(r + 6), str((t + b) // 2),
                        "click", "3"], env=rec.env)

    def menu_key(rec):
        subprocess.run(["xdotool", "windowfocus", "--sync", rec.wid, "key", "Menu"], env=rec.env)

    cases = [("the window menu from the right button", right_click, {}),
             ("the window menu from the Menu key", menu_key, {}),
             ("Qt's own file dialog", lambda rec: rec.click("select"), {})]
    if glob.glob("/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so"):
        cases.append(("the desktop's file dialog (GTK)", lambda rec: rec.click("select"), gtk))
    else:
        skip("no GTK platform theme for Qt: the desktop's file dialog is not tried")
    for what, open_it, env in cases:
        print(f"-- SIGTERM with {what} open", flush=True)

        def opened(rec, what=what, open_it=open_it):
            def windows():
                out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                      str(rec.proc.pid)], env=rec.env,
                                     capture_output=True, text=True).stdout
                return len(out.split())
            before = windows()
            open_it(rec)
            check(f"{what} opens", wait_for(lambda: windows() > before, 5))

        _tail(binary, work, "SIGTERM", recorder_kw={"extra_env": env}, midway=opened,
              exit_within=5)


def empty_file_removed(binary, work):
    """With the leading silence dropped and nothing but silence coming, the recording's file
    gets no sample: STOP and SIGTERM leave no file, and standard error names it."""
    for end in ("STOP", "SIGTERM"):
        print(f"-- ended by {end}", flush=True)
        name = os.path.join(work, f"silent-{end}.wav")
        with session() as d:
            rec = Recorder(d, binary, work)
            try:
                rec.click("skip_silence")
                if not check("recording starts", record_into(rec, d, name)):
                    return
                time.sleep(1.5)
                if end == "STOP":
                    rec.click("stop")
                    check("STOP ends the capture",
                          wait_for(lambda: capture_streams(d.env) == 0, 5))
                    time.sleep(0.3)
                else:
                    rec.proc.send_signal(signal.SIGTERM)
                    status = rec.wait_exit(10)
                    check("SIGTERM ends the program with status 0", status == 0,
                          f"status {status}")
            finally:
                rec.kill()
                rec.log.close()
        check(f"after {end} no file is left", not os.path.exists(name),
              f"{os.path.getsize(name)} bytes" if os.path.exists(name) else "")
        with open(os.path.join(work, "recorder.log")) as log:
            said = log.read()
        check(f"after {end} standard error names the removed file",
              f'"{name}" removed: no audio reached it' in said, said.strip()[-300:])


def _sound_server_processes(d):
    """The processes a client's requests wait on: PulseAudio, or PipeWire and its pulse
    server."""
    names = ("pulseaudio",) if d.server == "pulse" else ("pipewire-pulse", "pipewire")
    return [proc for name, proc in d.daemons if name in names and proc.poll() is None]


def _stop_sound_server(d):
    """Stops the sound server's processes (SIGSTOP), as a server stuck on a device or a
    network server whose link dropped: they no longer answer. Returns them, for
    _continue_sound_server."""
    stopped = _sound_server_processes(d)
    for proc in stopped:
        proc.send_signal(signal.SIGSTOP)
    return stopped


def _continue_sound_server(stopped):
    for proc in stopped:
        proc.send_signal(signal.SIGCONT)


def _buttons_look(rec, shot):
    """The pixels of STOP, which is enabled only while recording (RECORD may have the focus
    frame or not, so it does not tell)."""
    left, top, right, bottom = rec.rect("stop")
    return bytes(b for y in range(top + 2, bottom - 2)
                 for x in range(left + 2, right - 2) for b in shot.pixel(x, y))


def _box_shown(rec):
    """Whether a message box of the program's is up (left open)."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^tuvlan$"],
                         env=rec.env, capture_output=True, text=True).stdout.split()
    return any(wid != rec.wid for wid in ids)


def server_stopped(binary, work):
    """The sound server stops answering (SIGSTOP) mid-recording, and STOP comes 1 s into
    the stall: within 2 s the window is idle again with the file complete, and EXIT then
    ends the program within 2 s, the device still held in the server."""
    tape_path = tone_tape(work, 8.0)
    ours = os.path.join(work, "stalled.wav")
    with session() as d:
        rec = Recorder(d, binary, work)
        stopped = []
        try:
            idle_look = _buttons_look(rec, Screenshot(d.env))
            if not check("recording starts", record_into(rec, d, ours)):
                return
            d.play(tape_path)
            time.sleep(3.0)
            rec.aim("stop")
            stopped = _stop_sound_server(d)
            time.sleep(1.0)
            pressed = time.monotonic()
            rec.press_aimed().wait()
            subprocess.run(["xdotool", "mousemove", "--sync", "5", "5"], env=rec.env)
            # The time without frames before the press is lost audio: once it reaches the
            # stall time, STOP ends with the lost-audio message, which comes once the
            # recording has ended.
            ended = wait_for(lambda: _box_shown(rec) or _buttons_look(
                rec, Screenshot(d.env)) == idle_look, 4, step=0.02)
            took = time.monotonic() - pressed
            lost = _log_line(rec, "the input delivered nothing")
            print(f"STOP ended the recording in {took:.2f} s, the server stopped; "
                  f"told: {lost or 'nothing'}", flush=True)
            check("STOP with the server stopped ends the recording within 2 s",
                  ended and took <= 2.0, f"{took:.2f} s")
            if lost:
                check("with the lost-audio message", rec.message_box(1))
            check("and the window is idle", wait_for(
                lambda: _buttons_look(rec, Screenshot(d.env)) == idle_look, 1, step=0.05))
            ok, detail = sizes_final(ours)
            check("and the file complete", ok, detail)
            params, samples = valid_wav(ours, 44100, 2, 16)
            if samples is not None:
                held = tone_seconds(samples) or 0.0
                # 3 s of tone before the stall, less PulseAudio's second or two to start.
                check("the file holds the tone up to the stall", held >= 1.0, f"{held:.2f} s")
            exited = time.monotonic()
            rec.click("exit")
            status = rec.wait_exit(5)
            took = time.monotonic() - exited
            print(f"EXIT ended the program in {took:.2f} s, the server stopped", flush=True)
            check("EXIT then ends the program within 2 s with status 0",
                  status == 0 and took <= 2.0, f"status {status}, {took:.2f} s")
        finally:
            _continue_sound_server(stopped)
            rec.kill()


def server_stopped_sigterm(binary, work):
    """The same stall ended by one SIGTERM: the program ends within 2 s with status 0 and
    the file complete."""
    tape_path = tone_tape(work, 8.0)
    ours = os.path.join(work, "stalled.wav")
    with session() as d:
        rec = Recorder(d, binary, work)
        stopped = []
        try:
            if not check("recording starts", record_into(rec, d, ours)):
                return
            d.play(tape_path)
            time.sleep(3.0)
            stopped = _stop_sound_server(d)
            time.sleep(1.0)
            sent = time.monotonic()
            rec.proc.send_signal(signal.SIGTERM)
            status = rec.wait_exit(5)
            took = time.monotonic() - sent
            print(f"SIGTERM ended the program in {took:.2f} s, the server stopped", flush=True)
            check("one SIGTERM with the server stopped ends the program within 2 s, status 0",
                  status == 0 and took <= 2.0, f"status {status}, {took:.2f} s")
        finally:
            _continue_sound_server(stopped)
            rec.kill()
    ok, detail = sizes_final(ours)
    check("the file is complete", ok, detail)


# [s] How long after a source's suspension its meters must be dark: a second after the
# last frames read (which the plugin may hand over half a second late), the tick after it,
# and room that only a fault fills.
STALL_DARK_S = 5.0


def source_stalled(binary, work):
    """The default source is suspended for 3 s (PulseAudio suspends a monitor only with
    its sink). Where it then delivers nothing (PulseAudio), the meters and the lamp show no
    input meanwhile, and when frames come again the time without them is told on standard
    error and counted in the message at STOP. A server that fills the time with silence
    (PipeWire) has lost nothing: nothing is told for it, and the file spans the recording.
    What is told before the suspension is not the stall's: PipeWire's own plugin, whose
    capture position the recorder follows, loses a quantum or so as the tone's player joins
    the graph, and that is told as it is."""
    tape_path = tone_tape(work, 12.0)
    ours = os.path.join(work, "stall.wav")
    stall_text = "the input delivered nothing"
    with session() as d:
        rec = Recorder(d, binary, work)
        try:
            started = time.monotonic()
            if not check("recording starts", record_into(rec, d, ours)):
                return
            d.play(tape_path)
            lit = wait_for(lambda: not _meters_dark(rec, d)[0], 3, step=0.2)
            check("the meters are lit while the tone plays", lit, _meters_dark(rec, d)[1])
            time.sleep(1.0)
            source = subprocess.run(["pactl", "get-default-source"], env=d.env,
                                    capture_output=True, text=True).stdout.strip()
            target = ["suspend-source", source]
            if subprocess.run(["pactl", *target, "1"], env=d.env,
                              capture_output=True).returncode != 0:
                target = ["suspend-sink", source.removesuffix(".monitor")]
                subprocess.run(["pactl", *target, "1"], env=d.env, check=True)
            suspended = time.monotonic()
            before = _log_lines(rec, stall_text)
            # The device calls a source stalled a second after the last frames it read,
            # and the pulse plugin may keep the frames of the last delivery until the
            # reader's poll times out (half a second), so the meters go dark 1.0-1.7 s
            # after the suspension: waited for, with the source held until then (its time
            # is measured, not assumed) and at least 3 s, and then they must still be dark.
            went_dark = wait_for(lambda: _meters_dark(rec, d)[0], STALL_DARK_S, step=0.05)
            dark_after = time.monotonic() - suspended
            time.sleep(max(0.0, suspended + 3.0 - time.monotonic()))
            dark, detail = _meters_dark(rec, d)
            dark = dark and went_dark
            subprocess.run(["pactl", *target, "0"], env=d.env, check=True)
            held = time.monotonic() - suspended
            resumed = time.monotonic()
            told = (time.monotonic() - resumed
                    if wait_for(lambda: len(_log_lines(rec, stall_text)) > len(before), 3,
                                step=0.02) else None)
            time.sleep(1.5)
            stopped = time.monotonic()
            rec.click("stop")
            boxed = rec.message_box(timeout=3)
            # A loss is told as the readings show it: a gap that the server's last frames
            # reached partway is told in parts, which add up.
            lines = _log_lines(rec, stall_text)[len(before):]
            lost_s = sum(float(line.split()[1]) for line in lines) / 1000
            if before:
                print(f"told before the suspension: {'; '.join(before)}", flush=True)
            print(f"{' '.join(target)} held {held:.3f} s; the meters "
                  + (f"dark {dark_after:.2f} s in" if went_dark else "never dark")
                  + f"; told: {'; '.join(lines) or 'nothing'}", flush=True)
            params, _ = valid_wav(ours, 44100, 2, 16)
            if lost_s >= 1.0:
                check("within the stall the meters and the lamp went dark and stayed so",
                      dark, f"{detail}, after {dark_after:.2f} s")
                check("the stall is told within 2 s of the frames coming again",
                      told is not None and told <= 2.0)
                # The audio the server had not yet handed over when it suspended (a period or
                # two; 125 ms allowed) is lost with the suspension.
                check("the time told is the time suspended, within 50 ms (and a period)",
                      held - 0.05 <= lost_s <= held + 0.05 + 0.125,
                      f"told {1000 * lost_s:.0f} ms, suspended {1000 * held:.0f} ms")
                check("STOP shows the lost-audio message", boxed)
            elif params is not None:
                # Filled with silence: the file spans the whole recording, less the
                # server's start. PipeWire's own plugin may lose a quantum or so at the
                # suspension's edges, which its position shows and which is told.
                spans = params.nframes / 44100
                check("no frame was missing: the file spans the recording",
                      spans >= stopped - started - 2.5,
                      f"{spans:.2f} s in the file, {stopped - started:.2f} s recorded")
                check("what is told of a suspension filled with silence is its edges at most",
                      lost_s <= 0.1, f"told {1000 * lost_s:.0f} ms")
                check("STOP shows the lost-audio message only for a loss told",
                      boxed == bool(before or lines))
            ok, detail = sizes_final(ours)
            check("the file is complete", ok, detail)
            rec.click("exit")
            check("EXIT ends the program", rec.wait_exit(10) == 0)
        finally:
            rec.kill()


def _source_gap(d, seconds):
    """The default source delivers nothing for this long; returns how long it was [s].
    On PulseAudio the null sink is suspended, and its monitor with it (a monitor alone is
    not). On PipeWire the graph is stopped (SIGSTOP) instead: PipeWire 0.3.65 leaves a
    suspended sink's links paused once it resumes (pw-dump shows them so), its monitor then
    delivers silence to every stream that was there, on time, and the tape never comes back
    to them (a player that reconnects does not help; only a new player with a new recorder
    is heard), whichever verb suspends it (suspend-source on the monitor, suspend-sink) and
    whether pacat or pw-cat plays."""
    if d.server == "pulse":
        subprocess.run(["pactl", "suspend-sink", "tape", "1"], env=d.env, check=True)
        began = time.monotonic()
        time.sleep(seconds)
        subprocess.run(["pactl", "suspend-sink", "tape", "0"], env=d.env, check=True)
        return time.monotonic() - began
    graph = [proc for name, proc in d.daemons if name == "pipewire" and proc.poll() is None]
    for proc in graph:
        proc.send_signal(signal.SIGSTOP)
    began = time.monotonic()
    try:
        time.sleep(seconds)
    finally:
        for proc in graph:
            proc.send_signal(signal.SIGCONT)
    return time.monotonic() - began


def _told_ms(rec):
    """Every loss told on standard error so far, in ms, in the order told."""
    told = []
    with open(rec.log.name, errors="replace") as f:
        for line in f:
            if "ms of audio lost" in line:
                words = line.replace(":", " ").split()
                told.append(float(words[words.index("ms") - 1]))
    return told


def _tape_losses(numbers):
    """Where the tape's frames are missing from a recording of a tape that kept turning
    (turntable.py): a list of (frame of the file, tape frames missing), each loss placed
    where the tape stopped reaching the file; the file's frames that are not the tape's (a
    server's silence) standing in for it; and those that are tape frames sent again. A jump forward in the count
    beyond the highest frame so far is a loss, however many other frames stood between;
    frames sent again (a count that goes back) are no loss and no gain; other frames at the
    end are tape frames missing too, since the tape was still playing when the recording
    stopped."""
    losses = []
    standing_in = []  # the file's frames that are not the tape's
    again = []  # the file's frames that are the tape's sent again
    highest = None
    stopped_at = None  # the file's frame after the latest tape frame, while others stand
    for k, n in enumerate(numbers):
        if n is None:
            if highest is not None:
                standing_in.append(k)
                if stopped_at is None:
                    stopped_at = k
            continue
        if highest is not None and n > highest + 1:
            losses.append((k if stopped_at is None else stopped_at, n - highest - 1))
        if highest is not None and n <= highest:
            again.append(k)
        else:
            highest = n
        stopped_at = None
    if stopped_at is not None:
        losses.append((stopped_at, len(numbers) - stopped_at))
    return losses, standing_in, again


GAPS = (0.1, 0.4, 3.0)  # [s] each time the source delivers nothing
GAP_SETTLE = 3.0  # [s] of delivery after each, before the next


def source_gaps(binary, work):
    """The default source delivers nothing for 0.1, 0.4 and 3 s (see _source_gap) while a
    tape of numbered frames plays as a record turns, by the clock: the tape frames each gap
    cost the recording (the count jumps in the file) against the loss standard error told
    for it. Each loss is told within 50 ms of what the capture lacks (the tape's loss less
    what the server handed over in its place), and nothing is told before the first gap."""
    lead = 2.5
    length = 1.0 + lead + sum(gap + GAP_SETTLE for gap in GAPS) + 5.0
    t = tapes.counter(length)
    tape_path = os.path.join(work, "counter.wav")
    t.write(tape_path)
    ours = os.path.join(work, "gaps.wav")
    marks = []  # (frames in the file, losses told) as each gap began
    with session() as d:
        rec = Recorder(d, binary, work)
        player = None
        try:
            # The tape turns before the recording starts, so that the stream's own start
            # is on it too.
            player = d.play_turning(tape_path)
            time.sleep(1.0)
            if not check("recording starts", record_into(rec, d, ours)):
                return
            time.sleep(lead)
            held = []
            for gap in GAPS:
                marks.append((_data_bytes(ours) // 4, len(_told_ms(rec))))
                held.append(_source_gap(d, gap))
                time.sleep(GAP_SETTLE)
            marks.append((None, len(_told_ms(rec))))
            rec.click("stop")
            while rec.message_box(timeout=2):
                pass
            rec.click("exit")
            check("EXIT ends the program", rec.wait_exit(10) == 0)
        finally:
            if player is not None:
                player.terminate()
                player.wait()
            rec.kill()

    _, samples = valid_wav(ours, 44100, 2, 16)
    if samples is None:
        return
    numbers = tapes.counter_frames(samples)
    losses, standing_in, again = _tape_losses(numbers)
    told = _told_ms(rec)
    with open(rec.log.name, errors="replace") as f:
        for line in f:
            if "ms of audio lost" in line:
                print("  " + line.strip(), flush=True)
    print(f"on {SERVER}: the tape stops reaching the file at (s of the file: ms lost) "
          + (", ".join(f"{k / 44100:.2f}: {1000 * n / 44100:.0f}" for k, n in losses)
             or "nowhere")
          + "; told (ms): " + (", ".join(f"{ms:.0f}" for ms in told) or "nothing"), flush=True)
    # Before the first gap, from the stream's start, the tape lost nothing, and nothing is
    # to be told.
    before = 1000 * sum(n for k, n in losses if k < marks[0][0]) / 44100
    said = sum(told[:marks[0][1]])
    check("no loss is told before the first gap, where the tape shows none",
          abs(said - before) <= 50, f"tape {before:.0f} ms, told {said:.0f} ms")
    for i, gap in enumerate(GAPS):
        # A gap's frames reach the file after it began, and before the next one.
        begin = marks[i][0]
        end = marks[i + 1][0] if marks[i + 1][0] is not None else len(numbers)
        shown = 1000 * sum(n for k, n in losses if begin <= k < end) / 44100
        said = sum(told[marks[i][1]:marks[i + 1][1]])
        # What a server hands over in the tape's place is no shortfall against the clock:
        # the program cannot tell it as lost.
        other = 1000 * sum(1 for k in standing_in if begin <= k < end) / 44100
        resent = 1000 * sum(1 for k in again if begin <= k < end) / 44100
        print(f"no delivery for {1000 * held[i]:.0f} ms: the tape lost {shown:.0f} ms "
              f"({other:.0f} ms of other frames and {resent:.0f} ms of tape frames sent again "
              f"in its place), told {said:.0f} ms", flush=True)
        # The capture's own shortfall is what the tape lost less what the server handed
        # over in its place; on PulseAudio the two are the same, while PipeWire fills part
        # of a pause with its own frames, which reach the file on time.
        short = shown - other - resent
        check(f"the loss of a {gap:g} s gap is told within 50 ms of what the capture lacks",
              abs(said - short) <= 50,
              f"tape {shown:.0f} ms less {other + resent:.0f} ms handed over in its place: "
              f"{short:.0f} ms, told {said:.0f} ms")


def disk_full(binary, work):
    """A small file system fills up: a valid file of what fit, the message, no crash."""
    if os.geteuid() != 0:
        skip("disk_full needs root to mount a small tmpfs")
        return
    mnt = os.path.join(work, "small")
    os.makedirs(mnt)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", mnt],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        skip(f"disk_full could not mount a small tmpfs: {mounted.stderr.strip()}")
        return
    try:
        tape_path = tone_tape(work, 6.0)
        with session() as d:
            rec = Recorder(d, binary, work)
            try:
                fs = os.statvfs(mnt)
                room = fs.f_bavail * fs.f_frsize
                record_into(rec, d, os.path.join(mnt, "full.wav"))
                d.play(tape_path)
                check("a full disk shows the write message", rec.message_box(10))
                check("and stops the recording", wait_for(lambda: capture_streams(d.env) == 0, 5))
                check("the program goes on", rec.alive())
                params, samples = valid_wav(os.path.join(mnt, "full.wav"), 44100, 2, 16)
                if params is not None:
                    size = os.path.getsize(os.path.join(mnt, "full.wav"))
                    # Every buffer until the disk was full, and of the one that filled it
                    # what fit: the room there was, less one buffer at most.
                    check("the file holds what fit", size >= room - 88200,
                          f"{params.nframes} frames, {size} bytes of {room}")
            finally:
                rec.kill()
    finally:
        subprocess.run(["umount", mnt])


def bad_names(binary, work):
    """Names that cannot be created, tried with NEXT FILE during a recording: each gives
    the file message, and the files already recorded stay whole."""
    user = None
    if os.geteuid() == 0:
        user = "nobody"  # permissions mean nothing to root
        os.chmod(work, 0o777)
    locked = os.path.join(work, "locked")
    os.makedirs(locked)
    os.chmod(locked, 0o755 if user else 0o555)
    readonly = os.path.join(work, "readonly.wav")
    with open(readonly, "wb") as f:
        f.write(b"keep")
    os.chmod(readonly, 0o444)
    outdir = os.path.join(work, "out")
    os.makedirs(outdir)
    os.chmod(outdir, 0o777)
    theirs = os.path.join(work, "arecord.wav")
    bad = {
        "a missing directory": os.path.join(work, "missing", "x.wav"),
        "no permission": os.path.join(locked, "x.wav"),
        "a directory's name": outdir,
        "a name longer than allowed": os.path.join(work, "n" * 300 + ".wav"),
        "an existing read-only file": readonly,
    }
    tape_path = tone_tape(work, 12.0)
    with session(shared=user is not None) as d:
        rec = Recorder(d, binary, outdir, user=user)
        try:
            check("recording starts", record_into(rec, d, os.path.join(outdir, "good.wav")))
            reference = reference_recorder(d, theirs)
            check("arecord records beside it", reference is not None)
            player = d.play(tape_path)
            time.sleep(1.5)
            # NEXT FILE numbers the name, so only names bad in every number go here.
            for what in ("a missing directory", "no permission", "a name longer than allowed"):
                rec.type_name(bad[what])
                if reference is not None:
                    # The first NEXT FILE ends good.wav, and arecord with it; the click
                    # leaves first, as in the tail scenarios.
                    rec.aim("next_file")
                    clicker = rec.press_aimed()
                    reference.send_signal(signal.SIGINT)
                    clicker.wait()
                    reference.wait()
                    reference = None
                    time.sleep(0.15)
                else:
                    rec.click("next_file")
                check(f"NEXT FILE into {what}: the file message", rec.message_box())
            check("the recording goes on", capture_streams(d.env) == 1 and rec.alive())
            rec.type_name(os.path.join(outdir, "later.wav"))
            rec.click("next_file")
            time.sleep(1.5)
            rec.click("stop")
            wait_for(lambda: capture_streams(d.env) == 0, 5)
            player.kill()
            # RECORD without splitting opens the name as it is.
            for what, name in bad.items():
                rec.type_name(name)
                rec.click("record")
                check(f"RECORD into {what}: the file message", rec.message_box())
                check(f"RECORD into {what}: stays idle", capture_streams(d.env) == 0)
        finally:
            rec.kill()
    params, samples = valid_wav(os.path.join(outdir, "good.wav"), 44100, 2, 16)
    ours_s = tone_seconds(samples) if params is not None else None
    theirs_s = tone_seconds(wavcheck.read(theirs)[1]) if os.path.exists(theirs) else None
    # As much as arecord captured until the first NEXT FILE, less what a cut may lack (the
    # buffer being filled goes to the next file).
    check("the file recorded before stays whole",
          None not in (ours_s, theirs_s) and ours_s >= theirs_s - CUT_SLACK,
          f"recorder {ours_s or 0:.2f} s, arecord {theirs_s or 0:.2f} s of the tone")
    later = [os.path.basename(p) for p in glob.glob(os.path.join(outdir, "later*.wav"))]
    check("the next good name records again", len(later) == 1, str(later))
    if later:
        valid_wav(os.path.join(outdir, later[0]), 44100, 2, 16)
    with open(readonly, "rb") as f:
        check("the read-only file is untouched", f.read() == b"keep")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def long_recording(binary, work):
    """Hours of audio (11025 Hz 8-bit mono, small on disk), fed faster than real time
    through ALSA's file plugin: memory stays flat and the file is valid at the end."""
    rate = 11025
    raw = os.path.join(work, "input.raw")
    with open(raw, "wb") as f:
        f.write(bytes(128 + int(60 * math.sin(i / 7.0)) for i in range(rate * 10)))
    config = os.path.join(work, "asound.conf")
    with open(config, "w") as f:
        # The null slave is not paced: capture runs as fast as the program takes it.
        f.write('pcm.!default { type file slave.pcm "fast" file "/dev/null" '
                f'infile "{raw}" format "raw" }}\npcm.fast {{ type null }}\n')
    out = os.path.join(work, "long.wav")
    hour = 3600 * rate
    hours = 4
    with session(sound=False) as d:
        rec = Recorder(d, binary, work, extra_env={"ALSA_CONFIG_PATH": config})
        try:
            rec.type_name(out)
            rec.click("11k")
            rec.click("mono")
            rec.click("8bits")
            # The hours take well under a second, so the sampling starts before RECORD is
            # pressed, each sample placed by how far the file has come, and the recording
            # runs on past the hours until the samples are there, however late this
            # process got the CPU.
            rec.aim("record")
            samples = []  # (audio in the file [frames], RSS [KiB])
            started = time.monotonic()
            clicking = rec.press_aimed()
            while time.monotonic() - started < 240:
                frames = max(0, os.path.getsize(out) - 44) if os.path.exists(out) else 0
                samples.append((frames, rss_kib(rec.proc.pid)))
                if frames >= hours * hour and len(
                        [1 for at, _ in samples if at >= hours * hour / 10]) >= 20:
                    break
                time.sleep(0.002)
            elapsed = time.monotonic() - started
            clicking.wait()
            rec.click("stop")
            time.sleep(1.0)
            check("the program goes on", rec.alive())
            rec.click("exit")
            rec.wait_exit(10)
        finally:
            rec.kill()
    size = os.path.getsize(out)
    check(f"{hours} hours of audio recorded faster than real time", size >= hours * hour,
          f"{size / rate / 60:.1f} min in {elapsed:.1f} s")
    # After the first tenth of the hours every buffer has been through every path once.
    warm = [kib for at, kib in samples if at >= hours * hour / 10]
    if check("memory sampled through the run", len(warm) >= 10, f"{len(warm)} samples"):
        growth = max(warm) - warm[0]
        check("memory flat", growth < 2048,
              f"RSS {warm[0] / 1024:.1f} MiB after a tenth, peak {max(warm) / 1024:.1f} MiB")
    with open(out, "rb") as f:
        header = f.read(44)
    riff = int.from_bytes(header[4:8], "little")
    data = int.from_bytes(header[40:44], "little")
    check("the long file's sizes are final", riff == size - 8 and data + 44 + (data & 1) == size,
          f"RIFF {riff}, data {data}, file {size}")
    sox = wavcheck.soxi(out)
    check("the long file opens in sox", sox["frames"] == data and sox["rate"] == rate, str(sox))
    os.remove(out)


def large_text(binary, work):
    """The desktop's text size through Qt's GTK platform theme: at GTK's standard "Sans 10"
    the window is as it always was; at "Sans 15" it and everything in it are half as large
    again, the meters painted where the larger layout puts them."""
    sizes = {}
    for font in ("Sans 10", "Sans 15"):
        env = gtk_font(os.path.join(work, font.replace(" ", "-")), font)
        env["LANG"] = "en_US.UTF-8"
        with session(sound=False) as d:
            rec = Recorder(d, binary, work, extra_env=env)
            try:
                time.sleep(0.5)
                sizes[font] = rec.size
                left, right, lamp = rec.meters(Screenshot(d.env))
                check(f"{font}: the idle meters and the bright lamp where the layout has them",
                      left == "0" * 20 and right == "0" * 20 and lamp == LAMP_QUIET,
                      f"{left} {right} {lamp}")
                rec.click("exit")
                check(f"{font}: EXIT ends the program", rec.wait_exit(10) == 0)
            finally:
                rec.kill()
    check("at the standard size the window is as it always was",
          sizes["Sans 10"] == (455, 395), str(sizes["Sans 10"]))
    w, h = sizes["Sans 15"]
    check("at one and a half times it, the window is about one and a half times larger",
          1.4 <= w / 455 <= 1.6 and 1.4 <= h / 395 <= 1.6,
          f"{w} x {h}: {w / 455:.2f} x {h / 395:.2f}")


def wayland(binary, work):
    """The window as a native Wayland client of a weston nested in Xvfb (it has a seat), with
    no X display: a name typed, Enter to record, a tone, Escape to end. The program exits 0,
    says nothing on standard error, and the file holds the tone."""
    seconds = 3
    tone = tone_tape(work, seconds)
    with session() as d:
        d.start_wayland()
        err_path = os.path.join(work, "stderr.txt")
        with open(err_path, "w") as err:
            # A locale every Debian has (C.UTF-8; en_US.UTF-8 need not be generated): with
            # one that cannot be set, Qt 6.8 warns of it on standard error.
            proc = subprocess.Popen([binary], env=dict(d.env, LANG="C.UTF-8"), cwd=work,
                                    stdout=subprocess.DEVNULL, stderr=err)
        player = None
        try:
            # The bright lamp (pure red) shows once the window is up on weston's screen.
            def shown():
                shot = Screenshot(d.x_env)
                return any(shot.raw[i:i + 3] == bytes((255, 0, 0))
                           for i in range(0, len(shot.raw), 3))
            if not check("the window comes up on weston", wait_for(shown, 15, 0.2)):
                return
            # X delivers keys to the window under the pointer: weston's, which hands them to
            # the Wayland window it has activated. The pointer rests on the empty desktop.
            subprocess.run(["xdotool", "mousemove", "--sync", "4", "764"], env=d.x_env)
            time.sleep(0.3)
            subprocess.run(["xdotool", "type", "--delay", "20", "take.wav"], env=d.x_env)
            subprocess.run(["xdotool", "key", "Return"], env=d.x_env)
            check("Enter in the name box starts the recording",
                  wait_for(lambda: capture_streams(d.env) == 1, 5))
            player = d.play(tone)
            player.wait()
            time.sleep(1.0)  # the last half-second buffer reaches the file
            subprocess.run(["xdotool", "key", "Escape"], env=d.x_env)
            try:
                code = proc.wait(10)
            except subprocess.TimeoutExpired:
                code = None
                Screenshot(d.x_env, os.path.join(work, "not-ended.png"))  # kept with TUVLAN_E2E_KEEP
            check("Escape ends the program with status 0", code == 0, f"status {code}")
        finally:
            if player is not None and player.poll() is None:
                player.kill()
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    with open(err_path) as f:
        err = f.read()
    check("nothing on standard error", err == "", err.strip()[:300])
    params, samples = valid_wav(os.path.join(work, "take.wav"), 44100, 2, 16)
    if samples is not None:
        span = wavcheck.sound_span(samples, 2, 44100, SILENCE)
        length = span[1] - span[0] if span else 0
        # The server may lose a little of the tone's first period on the way.
        check(f"the file holds the {seconds} s tone", abs(length - seconds) < 0.5,
              f"sound for {length:.2f} s")


def _weston_recorder(binary, d, work, name, stderr, extra_env):
    """The recorder as a Wayland client of the desktop's weston, recording into name once its
    window is up; returns the process."""
    proc = subprocess.Popen([binary], env=dict(d.env, LANG="C.UTF-8", **extra_env), cwd=work,
                            stdout=subprocess.DEVNULL, stderr=stderr)

    def shown():  # the bright lamp (pure red) on weston's screen
        shot = Screenshot(d.x_env)
        return any(shot.raw[i:i + 3] == bytes((255, 0, 0)) for i in range(0, len(shot.raw), 3))
    if not check("the window comes up on weston", wait_for(shown, 15, 0.2)):
        return proc
    # Keys go to the window weston has activated; the pointer rests on the empty desktop.
    subprocess.run(["xdotool", "mousemove", "--sync", "4", "764"], env=d.x_env)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "20", name], env=d.x_env)
    subprocess.run(["xdotool", "key", "Return"], env=d.x_env)
    return proc


def _display_killed(binary, work, wayland, extra_env):
    """The display dies mid-recording (the X server, or the Wayland compositor, killed
    outright): the program completes the file as EXIT does and ends with status 1. The file
    holds as much of the tone as arecord, stopped at the same moment, less 100 ms at most."""
    seconds = 6.0
    tape_path = tone_tape(work, seconds)
    ours = os.path.join(work, "tail.wav")
    theirs = os.path.join(work, "arecord.wav")
    err_path = os.path.join(work, "stderr.txt")
    with session() as d, open(err_path, "w") as err:
        rec = proc = reference = player = None
        try:
            if wayland:
                d.start_wayland()
                proc = _weston_recorder(binary, d, work, ours, err, extra_env)
                display = d.weston
            else:
                rec = Recorder(d, binary, work, stderr=err, extra_env=extra_env)
                proc = rec.proc
                display = d.xvfb
                record_into(rec, d, ours)
            if not check("recording starts", wait_for(lambda: capture_streams(d.env) == 1, 5)):
                return
            reference = reference_recorder(d, theirs)
            if not check("arecord records beside it", reference is not None):
                return
            player = d.play(tape_path)
            time.sleep(seconds / 2 + 0.4)  # an odd place inside a half-second buffer
            killed_at = time.monotonic()
            display.kill()
            reference.send_signal(signal.SIGINT)
            try:
                status = proc.wait(10)
            except subprocess.TimeoutExpired:
                status = None
            check("the program ends with status 1 when its display dies", status == 1,
                  f"status {status}, {time.monotonic() - killed_at:.2f} s")
            reference.wait(5)
        finally:
            for p in (player, reference, proc):
                if p is not None and p.poll() is None:
                    p.kill()
                    p.wait()
            if rec is not None:
                rec.kill()
    with open(err_path, errors="replace") as f:
        said = f.read()
    check("standard error says the display was lost", "tuvlan: display lost: ending" in said,
          said.strip()[-300:])
    _, our_samples = valid_wav(ours, 44100, 2, 16)
    ok, detail = sizes_final(ours)
    check("the file has its final sizes", ok, detail)
    spans = tone_beside(our_samples, theirs, "arecord")
    if spans is None:
        return
    ours_s, theirs_s = spans
    print(f"tail after the display died: recorder {ours_s:.3f} s of the tone, "
          f"arecord {theirs_s:.3f} s", flush=True)
    check("both were stopped inside the tone", theirs_s < seconds - 1.0, f"{theirs_s:.3f} s")
    check("the recorder holds as much of the tone as arecord, less 100 ms at most",
          ours_s >= theirs_s - 0.1,
          f"recorder {ours_s:.3f} s, arecord {theirs_s:.3f} s, "
          f"difference {1000 * (theirs_s - ours_s):+.0f} ms")


def _display_killed_cases(binary, work, wayland):
    """With Qt's own look, and with the desktop's (GTK): its toolkit keeps a connection to
    the display of its own, which may see the display go first."""
    cases = [("Qt's own look", {})]
    if glob.glob("/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so"):
        cases.append(("the desktop's look (GTK)",
                      {"QT_QPA_PLATFORMTHEME": "gtk3", "GSETTINGS_BACKEND": "memory"}))
    else:
        skip("no GTK platform theme for Qt: the display's death is tried with Qt's look only")
    for i, (what, env) in enumerate(cases):
        print(f"-- the display killed, with {what}", flush=True)
        folder = os.path.join(work, str(i))
        os.makedirs(folder)
        _display_killed(binary, folder, wayland, env)


def display_killed(binary, work):
    """The X server killed mid-recording: the file holds the tail."""
    _display_killed_cases(binary, work, wayland=False)


def wayland_display_killed(binary, work):
    """The Wayland compositor killed mid-recording: the file holds the tail."""
    _display_killed_cases(binary, work, wayland=True)


def closed_streams(binary, work):
    """Started with standard error closed (2>&-, as some launchers start programs), and Qt
    writing a line there for each pointer move: the lines go nowhere, SIGTERM ends the
    program with status 0 and the tail kept, and so does EXIT after a recording, the file
    complete."""
    # Qt writes one line to standard error for each pointer move over the window.
    env = {"QT_LOGGING_RULES": "qt.qpa.input.events=true", "QT_FORCE_STDERR_LOGGING": "1"}

    def lines_to_stderr(rec):
        x, y = rec.centre("lamp")
        for step in range(6):
            subprocess.run(["xdotool", "mousemove", "--sync", str(x - 40 - step), str(y)],
                           env=rec.env, capture_output=True)
        time.sleep(0.3)
        check("the recording survives the lines", rec.alive() and capture_streams(rec.env) >= 1)

    kw = {"closed_streams": (2,), "extra_env": env}
    _tail(binary, work, "SIGTERM", recorder_kw=kw, midway=lines_to_stderr)
    ours = os.path.join(work, "exit.wav")
    with session() as d:
        rec = Recorder(d, binary, work, **kw)
        try:
            if not check("recording starts", record_into(rec, d, ours)):
                return
            time.sleep(1.5)
            lines_to_stderr(rec)
            rec.click("exit")
            check("EXIT ends the program with status 0", rec.wait_exit(10) == 0)
        finally:
            rec.kill()
    params, _ = valid_wav(ours, 44100, 2, 16)
    ok, detail = sizes_final(ours)
    check("EXIT completed the file", params is not None and params.nframes > 0 and ok,
          f"{params.nframes if params else '?'} frames; {detail}")


SCENARIOS = {f.__name__: f for f in
             (album, leading_silence_kept, next_file, killed, server_killed, server_restarted,
              stop_tail, sigterm_tail, disk_full, bad_names, long_recording, sigterm_twice_tail,
              sigint_twice_tail, closed_stderr, sigterm_open, empty_file_removed, large_text,
              wayland, display_killed, wayland_display_killed, closed_streams, server_stopped,
              server_stopped_sigterm, source_stalled, source_gaps)}


def main():
    global SERVER
    parser = argparse.ArgumentParser(description="Whole-program runs of the recorder.")
    parser.add_argument("--server", choices=SERVERS, default="pulse",
                        help="the private sound server the scenarios run on")
    parser.add_argument("binary")
    parser.add_argument("scenarios", nargs="*", metavar="scenario",
                        help="all when none is named: " + ", ".join(SCENARIOS))
    args = parser.parse_args()
    unknown = [name for name in args.scenarios if name not in SCENARIOS]
    if unknown:
        parser.error("no scenario " + ", ".join(unknown))
    SERVER = args.server
    binary = os.path.abspath(args.binary)
    names = args.scenarios or list(SCENARIOS)
    for name in names:
        work = tempfile.mkdtemp(prefix=f"tuvlan-{name}-")
        print(f"== {name} on {SERVER}", flush=True)
        try:
            SCENARIOS[name](binary, work)
        except Exception as e:  # noqa: BLE001
            check(f"{name} ran to its end", False, repr(e))
        finally:
            if os.environ.get("TUVLAN_E2E_KEEP"):
                print(f"kept {work}")
            else:
                shutil.rmtree(work, ignore_errors=True)
    passed = sum(RESULTS)
    failed = len(RESULTS) - passed
    print(f"{passed} passed, {failed} failed" + (f", {len(SKIPPED)} skipped" if SKIPPED else ""))
    sys.exit(1 if failed or not (RESULTS or SKIPPED) else 0)


if __name__ == "__main__":
    main()
