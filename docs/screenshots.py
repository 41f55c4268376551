# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the README's screenshots of the real window under Xvfb, in English and Japanese:
idle, and recording with a tone playing through a private PulseAudio; and recording in
English under a desktop font one and a half times GTK's standard (large-text-en.png). With
--all it also grabs the message boxes, the About box and the help, for checking that every
text fits.

    python3 docs/screenshots.py build/tuvlan docs [--all]
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import tape as tapes  # noqa: E402
from desktop import desktop, gtk_font  # noqa: E402
from recorder import Recorder, _run  # noqa: E402

LOCALES = {"en": "en_US.UTF-8", "ja": "ja_JP.UTF-8"}


def grab(env, wid, path):
    subprocess.run(["import", "-window", wid, path], env=env, check=True)


def window_named(env, name, not_wid=None, timeout=5):
    """A visible top-level window with exactly that caption, other than not_wid."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = _run(env, "xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()
        for wid in ids:
            if wid != not_wid and _run(env, "xdotool", "getwindowname", wid).stdout.strip() == name:
                return wid
        time.sleep(0.05)
    return None


def close(env, wid):
    _run(env, "xdotool", "windowfocus", "--sync", wid)
    _run(env, "xdotool", "key", "Escape")
    time.sleep(0.3)


def shots(binary, out, lang, everything, work):
    tape = tapes.Tape()
    tape.tone(30, 440, 0.5)
    tape_path = os.path.join(work, "tone.wav")
    tape.write(tape_path)
    env = {"LANG": LOCALES[lang], "LC_ALL": "", "LC_MESSAGES": ""}
    with desktop() as d:
        rec = Recorder(d, binary, work, extra_env=env)
        try:
            time.sleep(0.5)
            grab(rec.env, rec.wid, os.path.join(out, f"idle-{lang}.png"))
            if everything:
                rec.click("record")  # no name yet: the file message
                box = window_named(rec.env, "tuvlan", rec.wid)
                if box:
                    grab(rec.env, box, os.path.join(work, f"box-file-{lang}.png"))
                    close(rec.env, box)
                # The system menu: a right click on the dialog itself, clear of controls.
                ox, oy = rec.origin
                _run(rec.env, "xdotool", "mousemove", str(ox + 3), str(oy + 3), "click", "3")
                time.sleep(0.4)
                # Its last entry, About, under Close and the separator.
                _run(rec.env, "xdotool", "mousemove", str(ox + 40), str(oy + 3 + 34), "click", "1")
                about = window_named(rec.env, "About Tuvlan" if lang == "en"
                                     else "Tuvlanのﾊﾞｰｼﾞｮﾝ情報")
                if about:
                    grab(rec.env, about, os.path.join(work, f"about-{lang}.png"))
                    close(rec.env, about)
                _run(rec.env, "xdotool", "windowfocus", "--sync", rec.wid)
                _run(rec.env, "xdotool", "key", "F1")
                box = window_named(rec.env, "tuvlan", rec.wid)
                if box:
                    grab(rec.env, box, os.path.join(work, f"help-{lang}.png"))
                    close(rec.env, box)
            rec.type_name("Track.wav")
            rec.click("auto_split")
            rec.click("record")
            player = d.play(tape_path)
            time.sleep(3)
            grab(rec.env, rec.wid, os.path.join(out, f"recording-{lang}.png"))
            player.kill()
            if everything:
                d.kill_server()
                rec.click("stop")
                rec.click("record")  # no sound server: the start message
                box = window_named(rec.env, "tuvlan", rec.wid)
                if box:
                    grab(rec.env, box, os.path.join(work, f"box-start-{lang}.png"))
                    close(rec.env, box)
        finally:
            rec.kill()


def large_text(binary, out, work):
    """Recording, under Qt's GTK platform theme with the desktop font at "Sans 15"."""
    tape = tapes.Tape()
    tape.tone(30, 440, 0.5)
    tape_path = os.path.join(work, "tone.wav")
    tape.write(tape_path)
    env = gtk_font(os.path.join(work, "large-text"), "Sans 15")
    env.update(LANG=LOCALES["en"], LC_ALL="", LC_MESSAGES="")
    with desktop() as d:
        rec = Recorder(d, binary, work, extra_env=env)
        try:
            rec.type_name("Track.wav")
            rec.click("auto_split")
            rec.click("record")
            player = d.play(tape_path)
            time.sleep(3)
            grab(rec.env, rec.wid, os.path.join(out, "large-text-en.png"))
            player.kill()
        finally:
            rec.kill()


def main():
    binary, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    everything = "--all" in sys.argv
    work = tempfile.mkdtemp(prefix="tuvlan-shots-")
    for lang in LOCALES:
        shots(binary, out, lang, everything, work)
    large_text(binary, out, work)
    print(work)


if __name__ == "__main__":
    main()
