# SPDX-License-Identifier: GPL-3.0-or-later
"""The recorder as a screen reader sees it: the built program under Xvfb and a private
PulseAudio, with a private D-Bus session bus and the AT-SPI accessibility bus started
here, its tree read over AT-SPI with pyatspi.

    /usr/bin/python3 atspi.py <binary>

pyatspi (Debian python3-pyatspi) is a module of Debian's own Python, hence /usr/bin/python3.
Prints one line per check and 'N passed, N failed' at the end; exits 1 on any failure."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import e2e  # noqa: E402
from desktop import _DIE_WITH_US, _stop, _wait_for, desktop  # noqa: E402
from recorder import Recorder, _run  # noqa: E402

check = e2e.check

# The dialog's controls as the English window names them, in template order.
TEMPLATE_ORDER = [
    "File", "SELECT", "8k", "11k", "22k", "44k", "Mono", "Stereo", "8Bits", "16Bits",
    "Drop leading silence", "Split into tracks", "Gap", "Noise", "Show noise level",
    "RECORD", "NEXT FILE", "STOP", "EXIT",
    "File", "Speed Hz", "Channel", "Bits", "Option", "Level",
    "L", "R", "L level", "R level", "Gap", "Noise", "Silence",
]
FORMAT_GROUPS = [("8k", "11k", "22k", "44k"), ("Mono", "Stereo"), ("8Bits", "16Bits")]
GROUP_BOXES = ["File", "Speed Hz", "Channel", "Bits", "Option", "Level"]


def start_accessibility(d):
    """A session bus of the test's own and the accessibility bus launched on it."""
    bus = os.path.join(d.root, "a11y-session-bus")
    d.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
    procs = [subprocess.Popen(_DIE_WITH_US + ["dbus-daemon", "--session", "--nofork",
                                              "--nopidfile", "--address=unix:path=" + bus],
                              env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    _wait_for(lambda: os.path.exists(bus), 10, "the D-Bus session bus")
    # The launcher starts the accessibility bus and its registry, and says so on the session
    # bus, where Qt's bridge and pyatspi both look for it.
    procs.append(subprocess.Popen(
        _DIE_WITH_US + ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
        env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    # Qt's bridge is on when the desktop says a screen reader runs; here it is told so.
    d.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    d.env["NO_AT_BRIDGE"] = "0"
    return procs


def find_window(pyatspi, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desk = pyatspi.Registry.getDesktop(0)
        for app in desk:
            if app is None:
                continue
            for win in app:
                if win is not None and win.name == "Tuvlan":
                    return win
        time.sleep(0.2)
    raise RuntimeError("no accessible window Tuvlan")


def child_named(win, name, role=None):
    for c in win:
        if c.name == name and (role is None or c.getRole() == role):
            return c
    return None


def focused(pyatspi, win):
    for c in win:
        c.clearCache()
        if c.getState().contains(pyatspi.STATE_FOCUSED):
            return c.name, c.getRole()
    return None, None


def level(meter):
    meter.clearCache()
    return int(meter.queryValue().currentValue)


def screen_reader(binary, work):
    with desktop() as d:
        services = start_accessibility(d)
        try:
            os.environ.update(d.env)
            import pyatspi  # connects to the accessibility bus named in the environment
            rec = Recorder(d, binary, work, extra_env={"LANG": "en_US.UTF-8"})
            try:
                read_tree(pyatspi, d, rec, work)
            finally:
                rec.kill()
        finally:
            for p in reversed(services):
                _stop(p)


def read_tree(pyatspi, d, rec, work):
    win = find_window(pyatspi)
    children = list(win)
    names = [c.name for c in children]
    check("children in template order", names == TEMPLATE_ORDER, str(names))

    inputs = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
              pyatspi.ROLE_SLIDER, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
    unnamed = [(i, c.getRoleName()) for i, c in enumerate(children)
               if c.getRole() in inputs and not c.name]
    counted = sum(1 for c in children if c.getRole() in inputs)
    check("every button, check box, radio button, slider and text field has a name",
          counted == 19 and not unnamed, f"{counted} controls, unnamed {unnamed}")
    roles = {n: child_named(win, n).getRoleName() for group in FORMAT_GROUPS for n in group}
    check("the format buttons are radio buttons",
          all(c.getRole() == pyatspi.ROLE_RADIO_BUTTON
              for c in children[2:10]), str(roles))
    boxes = [c.name for c in children[19:25]]
    box_roles = {c.getRoleName() for c in children[19:25]}
    check("the group boxes' captions are exposed", boxes == GROUP_BOXES,
          f"{boxes} as {box_roles}")
    check("the file box is named by its group",
          children[0].name == "File" and children[0].getRole() in (pyatspi.ROLE_TEXT,
                                                                     pyatspi.ROLE_ENTRY),
          children[0].getRoleName())

    # Tab from the file box round the dialog: each format group is reached, at its checked
    # button (44k, Stereo, 16Bits by default).
    rec.click("file")
    reached = []
    for _ in range(16):
        _run(d.env, "xdotool", "key", "Tab")
        time.sleep(0.15)
        reached.append(focused(pyatspi, win)[0])
    for group, default in zip(FORMAT_GROUPS, ("44k", "Stereo", "16Bits")):
        check(f"Tab reaches the {group[0]} group at {default}",
              default in reached and not (set(group) - {default}) & set(reached), str(reached))

    # Right arrow in the rate group moves to the next button, and selects it.
    rec.click("file")
    for _ in range(2):  # SELECT, then the rate group
        _run(d.env, "xdotool", "key", "Tab")
    time.sleep(0.15)
    start = focused(pyatspi, win)[0]
    _run(d.env, "xdotool", "key", "Right")
    time.sleep(0.2)
    now = focused(pyatspi, win)[0]
    rate = child_named(win, "8k")
    rate.clearCache()
    check("Right in the rate group goes round to 8k and selects it",
          start == "44k" and now == "8k" and rate.getState().contains(pyatspi.STATE_CHECKED),
          f"{start} -> {now}")
    # Back to 44k, so that the recording below runs at the tone's rate.
    _run(d.env, "xdotool", "key", "Left")
    time.sleep(0.2)

    # The meters while a tone plays: their values rise from 0 and fall back at STOP.
    meter_l = child_named(win, "L level")
    meter_r = child_named(win, "R level")
    check("the meters have a value of 0 to 20 segments",
          meter_l is not None and meter_r is not None
          and meter_l.queryValue().maximumValue == 20,
          f"{meter_l.getRoleName()}, lamp {children[-1].getRoleName()}" if meter_l else "")
    if meter_l is None or meter_r is None:
        return
    before = (level(meter_l), level(meter_r))
    rec.type_name(os.path.join(work, "tone.wav"))
    rec.click("record")
    player = d.play(e2e.tone_tape(work, 4.0))
    seen_l, seen_r, lamp_names = set(), set(), set()
    deadline = time.monotonic() + 3.5
    while time.monotonic() < deadline:
        seen_l.add(level(meter_l))
        seen_r.add(level(meter_r))
        lamp = children[-1]
        lamp.clearCache()
        lamp_names.add(lamp.name)
        time.sleep(0.1)
    player.wait()
    rec.click("stop")
    # They fall back once STOP has completed the file, after its last sync: a busy disk's
    # wait.
    deadline = time.monotonic() + 20
    while (level(meter_l), level(meter_r)) != (0, 0) and time.monotonic() < deadline:
        time.sleep(0.1)
    after = (level(meter_l), level(meter_r))
    check("the meters' values rise while the tone plays",
          before == (0, 0) and max(seen_l) > 5 and max(seen_r) > 5,
          f"before {before}, L {sorted(seen_l)}, R {sorted(seen_r)}")
    check("the lamp, a label, tells sound, and the values fall back at STOP",
          children[-1].getRole() == pyatspi.ROLE_LABEL and "Sound" in lamp_names
          and after == (0, 0), f"lamp {lamp_names}, after {after}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="tuvlan-atspi-")
    print("== screen_reader", flush=True)
    try:
        screen_reader(binary, work)
    except Exception as e:  # noqa: BLE001
        check("screen_reader ran to its end", False, repr(e))
    finally:
        if not os.environ.get("TUVLAN_E2E_KEEP"):
            import shutil
            shutil.rmtree(work, ignore_errors=True)
    passed = sum(e2e.RESULTS)
    failed = len(e2e.RESULTS) - passed
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed or not e2e.RESULTS else 0)


if __name__ == "__main__":
    main()
