# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop for the end-to-end runs: an Xvfb display and a sound server (PulseAudio,
or PipeWire with pipewire-pulse) whose default source is the monitor of a null sink, so
that what paplay plays into the sink is what the recorder hears. ALSA's "default" reaches
either through the pulse plugin; on "pipewire-alsa", PipeWire through its own ALSA plugin,
as on a stock GNOME desktop, made the default by an .asoundrc in the desktop's HOME.
Everything is started here and always stopped here."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave


def _wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


SERVERS = ("pulse", "pipewire", "pipewire-alsa")


def pipewire_alsa_plugin():
    """The PCM and control libraries of PipeWire's ALSA plugin, as scripts/setup test
    unpacked them (the package conflicts with pulseaudio, so it is not installed), under
    build/pipewire-alsa or $TUVLAN_PIPEWIRE_ALSA."""
    unpacked = os.environ.get("TUVLAN_PIPEWIRE_ALSA") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "pipewire-alsa")
    found = {}
    for folder, _, files in os.walk(os.path.join(unpacked, "root")):
        for kind in ("pcm", "ctl"):
            if f"libasound_module_{kind}_pipewire.so" in files:
                found[kind] = os.path.realpath(
                    os.path.join(folder, f"libasound_module_{kind}_pipewire.so"))
    if len(found) != 2:
        raise RuntimeError(f"no PipeWire ALSA plugin under {os.path.realpath(unpacked)}: "
                           "scripts/setup test fetches it")
    return found["pcm"], found["ctl"]

# Every daemon started here dies with the harness, even when the harness itself is killed
# outright (a SIGKILL, a test timeout), so none is left behind holding a socket.
_DIE_WITH_US = ["setpriv", "--pdeathsig", "KILL"]


def _stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Desktop:
    def __init__(self, root, server="pulse", shared=False):
        if server not in SERVERS:
            raise ValueError(f"unknown sound server {server!r}")
        if shared and server != "pulse":
            raise ValueError("only the PulseAudio desktop is shared with another user")
        self.root = root
        self.server = server
        self.shared = shared  # another user's programs may use the sound server too
        self.env = dict(os.environ)
        self.xvfb = None
        self.weston = None
        self.daemons = []  # (name, process), in the order they were started
        self.logs = []

    # -- X -------------------------------------------------------------------------
    def start_x(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            _DIE_WITH_US + ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                            "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display = f.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["QT_QPA_PLATFORM"] = "xcb"

    # -- Wayland -------------------------------------------------------------------
    def start_wayland(self):
        """A weston nested in the Xvfb display (its X11 backend, so it has a seat: keys
        and the pointer that reach its X window go on to its Wayland clients). From here
        the environment's programs are Wayland clients of it, with no X display."""
        if self.xvfb is None:
            raise RuntimeError("weston runs nested in the Xvfb display: start X first")
        runtime = self.env.get("XDG_RUNTIME_DIR") or os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        config = os.path.join(self.root, "weston.ini")
        with open(config, "w") as f:
            # No panel, no on-screen keyboard: only the client's own window on the desktop.
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                    "[input-method]\npath=\n")
        socket = "tuvlan-wayland"
        log = open(os.path.join(self.root, "weston.log"), "w")
        self.logs.append(log)
        env = dict(self.env, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.root, "weston-config"))
        self.weston = subprocess.Popen(
            _DIE_WITH_US + ["weston", "--backend=x11-backend.so", "--use-pixman",
                            "--config=" + config, "--socket=" + socket, "--width=1024",
                            "--height=768"],
            env=env, stdout=log, stderr=subprocess.STDOUT)

        def up():
            if self.weston.poll() is not None:
                raise RuntimeError(f"weston exited with {self.weston.returncode} while starting")
            return os.path.exists(os.path.join(runtime, socket))
        _wait_for(up, 15, "weston")
        self.x_env = dict(self.env)  # for xdotool and screenshots of weston's X window
        self.env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket,
                        QT_QPA_PLATFORM="wayland")
        self.env.pop("DISPLAY", None)

    # -- sound ---------------------------------------------------------------------
    def _daemon(self, name, args):
        log = open(os.path.join(self.root, f"{name}.log"), "w")
        self.logs.append(log)
        # The servers have no business with the display (PipeWire's X11 bell would use it).
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        proc = subprocess.Popen(_DIE_WITH_US + args, env=env, stdout=log,
                                stderr=subprocess.STDOUT)
        self.daemons.append((name, proc))
        return proc

    def _pactl_ok(self, *args):
        return subprocess.run(["pactl", *args], env=self.env,
                              capture_output=True).returncode == 0

    def start_sound(self):
        home = os.path.join(self.root, "home")
        os.makedirs(home, exist_ok=True)
        if self.shared:
            os.chmod(home, 0o777)
        client_conf = os.path.join(self.root, "client.conf")
        with open(client_conf, "w") as f:
            # A client must never start a PulseAudio of its own once the server is gone.
            f.write("autospawn = no\n")
        self.env.update(HOME=home, PULSE_CLIENTCONFIG=client_conf)
        if self.server == "pulse":
            self._start_pulse()
        else:
            self._start_pipewire()
        if self.server == "pipewire-alsa":
            # A configuration named in the environment would hide the .asoundrc.
            self.env.pop("ALSA_CONFIG_PATH", None)
            # The system's pulse hook routes "default" to pipewire-pulse once the whole
            # configuration is read; a hook of the .asoundrc's own runs after it and gives
            # "default" to the plugin, for arecord beside the recorder too.
            pcm, ctl = pipewire_alsa_plugin()
            plugin_conf = os.path.join(home, "pipewire-alsa.conf")
            with open(plugin_conf, "w") as f:
                f.write(f'pcm_type.pipewire {{ lib "{pcm}" }}\n'
                        f'ctl_type.pipewire {{ lib "{ctl}" }}\n'
                        'pcm.!default { type pipewire playback_node "-1" capture_node "-1" }\n'
                        "ctl.!default { type pipewire }\n")
            with open(os.path.join(home, ".asoundrc"), "w") as f:
                f.write(f'@hooks [ {{ func load files [ "{plugin_conf}" ] }} ]\n')

    def _start_pulse(self):
        runtime = os.path.join(self.root, "pulse-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # The socket lives beside the server's own directory, which it keeps private.
        sockets = os.path.join(self.root, "pulse-socket")
        os.makedirs(sockets, exist_ok=True)
        if self.shared:
            os.chmod(self.root, 0o755)
            os.chmod(sockets, 0o755)
        socket = os.path.join(sockets, "native")
        config = os.path.join(self.root, "default.pa")
        with open(config, "w") as f:
            f.write("load-module module-null-sink sink_name=tape rate=44100 "
                    "format=s16le channels=2\n"
                    "set-default-sink tape\n"
                    "set-default-source tape.monitor\n"
                    f"load-module module-native-protocol-unix socket={socket} "
                    "auth-anonymous=1\n")
        self.env.update(XDG_RUNTIME_DIR=runtime, PULSE_RUNTIME_PATH=runtime,
                        PULSE_SERVER="unix:" + socket)
        self._daemon("pulseaudio", [
            "pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
            "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"])
        self._wait_for_server("PulseAudio")

    def _start_pipewire(self):
        runtime = os.path.join(self.root, "pipewire-runtime")
        config = os.path.join(self.root, "config")
        conf_d = os.path.join(config, "pipewire", "pipewire.conf.d")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.makedirs(conf_d, exist_ok=True)
        os.makedirs(os.path.join(self.root, "state"), exist_ok=True)
        with open(os.path.join(conf_d, "tuvlan.conf"), "w") as f:
            # The graph runs at the tapes' rate, so that no stream is resampled and a
            # recording holds the very frames played.
            f.write("context.properties = {\n"
                    "    default.clock.rate = 44100\n"
                    "    default.clock.allowed-rates = [ 44100 ]\n"
                    "}\n")
        bus = os.path.join(runtime, "bus")
        self.env.update(XDG_RUNTIME_DIR=runtime, PIPEWIRE_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=config, XDG_STATE_HOME=os.path.join(self.root, "state"),
                        PULSE_RUNTIME_PATH=os.path.join(runtime, "pulse"),
                        PULSE_SERVER="unix:" + os.path.join(runtime, "pulse", "native"),
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus)
        # A session bus of its own: the host's (if any) is never touched.
        self._daemon("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                              "--address=unix:path=" + bus])
        _wait_for(lambda: os.path.exists(bus), 10, "the D-Bus session bus")
        self._start_pipewire_graph(runtime)

    def _start_pipewire_graph(self, runtime):
        self._daemon("pipewire", ["pipewire"])
        _wait_for(lambda: os.path.exists(os.path.join(runtime, "pipewire-0")), 10, "PipeWire")
        self._daemon("wireplumber", ["wireplumber"])
        self._daemon("pipewire-pulse", ["pipewire-pulse"])
        self._wait_for_server("pipewire-pulse")
        if not self._pactl_ok("load-module", "module-null-sink", "sink_name=tape",
                              "rate=44100", "channels=2", "format=s16le"):
            raise RuntimeError("pipewire-pulse made no null sink")
        self._pactl_ok("set-default-sink", "tape")

        # The session manager takes a moment to see the new sink and its monitor.
        def monitor_is_default():
            self._pactl_ok("set-default-source", "tape.monitor")
            return subprocess.run(["pactl", "get-default-source"], env=self.env,
                                  capture_output=True, text=True).stdout.strip() == "tape.monitor"
        _wait_for(monitor_is_default, 10, "the null sink's monitor as the default source")

    def _wait_for_server(self, what):
        def up():
            for name, proc in self.daemons:
                if proc.poll() is not None:
                    raise RuntimeError(f"{name} exited with {proc.returncode} while starting")
            return self._pactl_ok("info")
        _wait_for(up, 15, what)

    def kill_server(self):
        """Kills the sound server outright, as a crash would: PulseAudio, or PipeWire and
        its pulse server (the session manager and the bus are left to notice)."""
        victims = ("pulseaudio",) if self.server == "pulse" else ("pipewire-pulse", "pipewire")
        for name, proc in self.daemons:
            if name in victims:
                proc.send_signal(signal.SIGKILL)
                proc.wait()

    def restart_server(self):
        """Starts the sound server again after kill_server, as the desktop would bring it
        back: the same socket, a new null sink whose monitor is the default source."""
        if self.server != "pulse":
            # The session manager does not outlive the graph it managed; a new one comes.
            for name, proc in self.daemons:
                if name == "wireplumber":
                    _stop(proc)
        self.daemons = [(name, proc) for name, proc in self.daemons if proc.poll() is None]
        if self.server == "pulse":
            self._start_pulse()
            return
        runtime = self.env["PIPEWIRE_RUNTIME_DIR"]
        for stale in ("pipewire-0", "pipewire-0-manager"):
            with contextlib.suppress(FileNotFoundError):
                os.remove(os.path.join(runtime, stale))
        self._start_pipewire_graph(runtime)

    def play(self, wav_path):
        """Plays a file into the sink in real time; returns the running paplay."""
        return subprocess.Popen(["paplay", "--device=tape", wav_path], env=self.env)

    def play_turning(self, wav_path):
        """Plays a file into the sink as a record turns (turntable.py): each frame at its
        moment by the clock, the frames due while the server held the player passed over,
        so that the tape's frames follow the clock. Returns the running player."""
        with wave.open(wav_path, "rb") as w:
            rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        return subprocess.Popen(
            [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "turntable.py"), wav_path, "--",
             "pacat", "--playback", "--raw", "--device=tape", f"--rate={rate}",
             f"--channels={channels}", "--format=" + {1: "u8", 2: "s16le"}[width],
             # A short buffer, so that a server that stops taking frames holds the player
             # within a few ms, and the frames due from then on are passed over.
             "--latency-msec=20"], env=self.env)

    def stop(self):
        # In the reverse order of starting: each one goes while what it talks to is there.
        for _, proc in reversed(self.daemons):
            _stop(proc)
        if self.weston is not None:
            _stop(self.weston)
        for log in self.logs:
            log.close()
        if self.xvfb is not None:
            _stop(self.xvfb)


def gtk_font(folder, font_name):
    """The environment of a program that takes its font from GTK's settings, as under a GTK
    desktop: Qt's GTK platform theme reading gtk-font-name ("Sans 10", GTK's own standard)
    from a settings.ini of its own under folder. No desktop is named, so 10 pt is standard."""
    settings = os.path.join(folder, "gtk-3.0")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "settings.ini"), "w") as f:
        f.write(f"[Settings]\ngtk-font-name = {font_name}\n")
    return {"QT_QPA_PLATFORMTHEME": "gtk3", "XDG_CONFIG_HOME": folder, "XDG_CURRENT_DESKTOP": ""}


@contextlib.contextmanager
def desktop(x=True, sound=True, server="pulse", shared=False, pulse=None):
    if pulse is not None:  # the older name of sound, still used by callers outside tests/e2e
        sound = pulse
    root = tempfile.mkdtemp(prefix="tuvlan-e2e-")
    d = Desktop(root, server, shared)
    try:
        if x:
            d.start_x()
        if sound:
            d.start_sound()
        yield d
    finally:
        d.stop()
        shutil.rmtree(root, ignore_errors=True)
