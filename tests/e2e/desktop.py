"""A private desktop for the end-to-end runs: an Xvfb display and a PulseAudio server
whose default source is the monitor of a null sink, so that what paplay plays into the
sink is what the recorder hears. Both are started here and always stopped here."""

import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
import time


def _wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


def _stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Desktop:
    def __init__(self, root, shared=False):
        self.root = root
        self.shared = shared  # another user's programs may use the sound server too
        self.env = dict(os.environ)
        self.xvfb = None
        self.pulse = None
        self.pulse_log = None

    # -- X -------------------------------------------------------------------------
    def start_x(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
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

    # -- sound ---------------------------------------------------------------------
    def start_pulse(self):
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
        home = os.path.join(self.root, "home")
        os.makedirs(home, exist_ok=True)
        if self.shared:
            os.chmod(home, 0o777)
        self.env.update(XDG_RUNTIME_DIR=runtime, PULSE_RUNTIME_PATH=runtime, HOME=home,
                        PULSE_SERVER="unix:" + socket)
        self.pulse_log = open(os.path.join(self.root, "pulse.log"), "w")
        self.pulse = subprocess.Popen(
            ["pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"],
            env=self.env, stdout=self.pulse_log, stderr=subprocess.STDOUT)
        _wait_for(lambda: subprocess.run(["pactl", "info"], env=self.env,
                                         capture_output=True).returncode == 0,
                  15, "PulseAudio")

    def kill_pulse(self):
        self.pulse.send_signal(signal.SIGKILL)
        self.pulse.wait()

    def play(self, wav_path):
        """Plays a file into the sink in real time; returns the running paplay."""
        return subprocess.Popen(["paplay", "--device=tape", wav_path], env=self.env)

    def stop(self):
        if self.pulse is not None:
            _stop(self.pulse)
            self.pulse_log.close()
        if self.xvfb is not None:
            _stop(self.xvfb)


@contextlib.contextmanager
def desktop(x=True, pulse=True, shared=False):
    root = tempfile.mkdtemp(prefix="tuvlan-e2e-")
    d = Desktop(root, shared)
    try:
        if x:
            d.start_x()
        if pulse:
            d.start_pulse()
        yield d
    finally:
        d.stop()
        shutil.rmtree(root, ignore_errors=True)
