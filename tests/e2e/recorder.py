# SPDX-License-Identifier: GPL-3.0-or-later
"""The recorder's real window, driven as a user would: clicks at its controls, typed
names, and screenshots read back pixel by pixel."""

import os
import re
import subprocess
import time

# Controls of the recorder's window: id -> (x, y, width, height) in dialog units, as the
# window is laid out; clicks go to their middle.
CONTROLS = {
    "file": (16, 22, 170, 14),
    "select": (194, 22, 50, 14),
    "8k": (22, 64, 24, 10), "11k": (71, 64, 28, 10),
    "22k": (22, 82, 28, 10), "44k": (71, 82, 28, 10),
    "mono": (142, 63, 41, 10), "stereo": (200, 63, 43, 10),
    "8bits": (145, 97, 33, 10), "16bits": (198, 97, 37, 10),
    "skip_silence": (17, 119, 90, 10),
    "auto_split": (17, 136, 81, 10),
    "show_noise": (141, 189, 78, 10),
    "record": (16, 222, 50, 14), "next_file": (75, 222, 50, 14),
    "stop": (134, 222, 50, 14), "exit": (193, 222, 50, 14),
    "meter_l": (156, 135, 90, 16), "meter_r": (156, 160, 90, 16),
    "lamp": (225, 189, 8, 8),
}
DIALOG_DU = (260, 243)

SEGMENT_LIT = [(0, 255, 0)] * 10 + [(255, 255, 0)] * 7 + [(255, 0, 0)] * 3
SEGMENT_UNLIT = [(0, 96, 0)] * 10 + [(96, 96, 0)] * 7 + [(96, 0, 0)] * 3
LAMP_QUIET = (255, 0, 0)
LAMP_SOUND = (96, 0, 0)


def _run(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True)


class Screenshot:
    def __init__(self, env, path=None):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=env,
                             check=True, capture_output=True).stdout
        self.width = 1024
        self.height = len(raw) // 3 // self.width
        self.raw = raw
        if path:
            subprocess.run(["import", "-window", "root", path], env=env, check=True)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.raw[i:i + 3])


class Recorder:
    def __init__(self, desktop, binary, cwd, extra_env=None, user=None, stderr=None,
                 closed_streams=()):
        self.env = dict(desktop.env)
        if extra_env:
            self.env.update(extra_env)
        cmd = [binary]
        if user:
            # The other user gets a home and a runtime directory of its own.
            import pwd
            uid = pwd.getpwnam(user).pw_uid
            for var, name in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime")):
                path = os.path.join(cwd, f".{user}-{name}")
                os.makedirs(path, mode=0o700, exist_ok=True)
                os.chown(path, uid, -1)
                self.env[var] = path
            cmd = ["setpriv", f"--reuid={user}", "--regid=nogroup", "--clear-groups"] + cmd
        self.log = open(os.path.join(cwd, "recorder.log"), "w")
        # Standard error goes to the log too, unless the caller wants it elsewhere. The
        # descriptors in closed_streams are closed, as 2>&- closes standard error.
        self.proc = subprocess.Popen(
            cmd, env=self.env, cwd=cwd, stdout=self.log,
            stderr=subprocess.STDOUT if stderr is None else stderr,
            preexec_fn=(lambda: [os.close(fd) for fd in closed_streams]) if closed_streams
            else None)
        self.wid, self.origin, self.size = self._find_window("^Tuvlan$")
        self.bx = self.size[0] * 4 / DIALOG_DU[0]
        self.by = self.size[1] * 8 / DIALOG_DU[1]

    def _find_window(self, pattern, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"recorder exited with {self.proc.returncode}")
            ids = _run(self.env, "xdotool", "search", "--onlyvisible", "--name", pattern)
            best = None
            for wid in ids.stdout.split():
                geo = _run(self.env, "xdotool", "getwindowgeometry", wid).stdout
                m = re.search(r"Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+)", geo, re.S)
                if m:
                    x, y, w, h = map(int, m.groups())
                    if best is None or w * h > best[2][0] * best[2][1]:
                        best = (wid, (x, y), (w, h))
            if best and best[2][0] > 50:
                return best
            time.sleep(0.05)
        raise RuntimeError(f"no window {pattern}")

    # -- geometry --------------------------------------------------------------------
    def rect(self, name):
        """Screen rectangle (left, top, right, bottom) of a control."""
        x, y, w, h = CONTROLS[name]
        ox, oy = self.origin
        return (ox + int(x * self.bx / 4), oy + int(y * self.by / 8),
                ox + int((x + w) * self.bx / 4), oy + int((y + h) * self.by / 8))

    def centre(self, name):
        l, t, r, b = self.rect(name)
        if name in ("skip_silence", "auto_split", "show_noise") or name in (
                "8k", "11k", "22k", "44k", "mono", "stereo", "8bits", "16bits"):
            return l + 6, (t + b) // 2  # the box or the dot at the left end
        return (l + r) // 2, (t + b) // 2

    # -- acting ----------------------------------------------------------------------
    def click(self, name):
        x, y = self.centre(name)
        _run(self.env, "xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")
        time.sleep(0.15)

    def aim(self, name):
        """Puts the pointer on a control, so that a later press_aimed lands at once."""
        x, y = self.centre(name)
        _run(self.env, "xdotool", "mousemove", "--sync", str(x), str(y))

    def press_aimed(self):
        """Clicks where the pointer is without waiting; returns the running xdotool."""
        return subprocess.Popen(["xdotool", "click", "1"], env=self.env)

    def type_name(self, text):
        self.click("file")
        _run(self.env, "xdotool", "key", "ctrl+a", "BackSpace")
        _run(self.env, "xdotool", "type", "--delay", "5", text)
        time.sleep(0.1)

    def message_box(self, timeout=5):
        """Waits for a message box (captioned with the program's name) and closes it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            # xdotool matches names without regard to case, so "Tuvlan" itself matches too.
            ids = _run(self.env, "xdotool", "search", "--onlyvisible", "--name", "^tuvlan$")
            for wid in ids.stdout.split():
                if wid != self.wid and _run(self.env, "xdotool", "getwindowname",
                                            wid).stdout.strip() == "tuvlan":
                    _run(self.env, "xdotool", "windowfocus", "--sync", wid)
                    _run(self.env, "xdotool", "key", "Return")
                    time.sleep(0.3)
                    return True
            time.sleep(0.05)
        return False

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()

    # -- reading ---------------------------------------------------------------------
    def meters(self, shot):
        """Lit segments of each meter ('1' lit, '0' unlit, '?' neither) and the lamp."""
        out = []
        for name in ("meter_l", "meter_r"):
            l, t, r, b = self.rect(name)
            w = r - l
            y = (t + b) // 2
            lit = ""
            for i in range(20):
                x = l + w // 30 + (i * w) // 21 + (7 * w) // 400
                px = shot.pixel(x, y)
                lit += "1" if px == SEGMENT_LIT[i] else "0" if px == SEGMENT_UNLIT[i] else "?"
            out.append(lit)
        l, t, r, b = self.rect("lamp")
        out.append(shot.pixel((l + r) // 2, (t + b) // 2))
        return out
