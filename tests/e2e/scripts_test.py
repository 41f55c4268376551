# SPDX-License-Identifier: GPL-3.0-or-later
"""What scripts/run installs, and the folder it starts the program in.

    python3 scripts_test.py <build dir>

scripts/run is called from a folder of its own, on the build tree given (already built),
with TUVLAN_SETUP=print: scripts/setup then prints every package it would ask for, installed
or not, instead of installing anything. The program starts offscreen and is ended by
SIGTERM."""

import os
import signal
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RESULTS = []

# What a run command must never bring onto a user's desktop: sound servers, emulators,
# cross compilers, compositors, lint and profiling tools.
NEVER_FOR_RUN = {"pulseaudio", "pipewire", "pipewire-pulse", "wireplumber", "qemu-user",
                 "g++-aarch64-linux-gnu", "weston", "lintian", "valgrind"}


def wait_for_handler(pid, signo, timeout):
    """Waits until the process has a handler for signo (its SigCgt in /proc), which it sets
    once Qt is up: a slow machine's cold start takes a while."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("SigCgt:") and int(line.split()[1], 16) >> (signo - 1) & 1:
                        return True
        except OSError:
            return False
        time.sleep(0.05)
    return False


def check(name, ok, detail=""):
    RESULTS.append(bool(ok))
    print(f"{'PASS' if ok else 'FAIL'}: {name}" + (f" ({detail})" if detail else ""), flush=True)
    return ok


def asked(output):
    """{set: [package, ...]} from scripts/setup's printout."""
    sets = {}
    for line in output.splitlines():
        kind, _, package = line.partition(" ")
        sets.setdefault(kind, []).append(package)
    return sets


def main():
    build = os.path.abspath(sys.argv[1])
    env = dict(os.environ, TUVLAN_SETUP="print", TUVLAN_BUILD_DIR=build,
               QT_QPA_PLATFORM="offscreen")
    both = asked(subprocess.run([os.path.join(TOP, "scripts/setup"), "test"], env=env,
                                capture_output=True, text=True, check=True).stdout)
    test_only = set(both.get("test", []))
    check("scripts/setup test asks for the run set and the test set",
          both.get("run") and test_only and set(both) == {"run", "test"}, str(sorted(both)))
    check("the sound servers, emulators and tools are in the test set",
          NEVER_FOR_RUN <= test_only, " ".join(sorted(NEVER_FOR_RUN - test_only)))

    with tempfile.TemporaryDirectory(prefix="tuvlan-run-") as caller:
        with open(os.path.join(caller, "out.txt"), "w+") as out:
            p = subprocess.Popen([os.path.join(TOP, "scripts/run")], cwd=caller, env=env,
                                 stdout=out, stderr=subprocess.DEVNULL)
            program = os.path.join(build, "tuvlan")
            deadline = time.monotonic() + 120
            started = False
            while time.monotonic() < deadline and p.poll() is None:
                try:
                    started = os.readlink(f"/proc/{p.pid}/exe") == program
                except OSError:
                    pass
                if started:
                    break
                time.sleep(0.1)
            if check("scripts/run starts the program", started):
                check("it catches SIGTERM", wait_for_handler(p.pid, signal.SIGTERM, 60))
                cwd = os.readlink(f"/proc/{p.pid}/cwd")
                check("in the folder it was called from", cwd == os.path.realpath(caller),
                      cwd)
                p.send_signal(signal.SIGTERM)
            try:
                status = p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                status = p.wait()
            check("and the program ends on SIGTERM with status 0", started and status == 0,
                  str(status))
            out.seek(0)
            run = asked(out.read())
    packages = run.get("run", [])
    check("scripts/run asks for the run set only",
          set(run) == {"run"} and packages == both["run"], str(sorted(run)))
    check("none of them is a package of the test set",
          not set(packages) & test_only, " ".join(sorted(set(packages) & test_only)))
    check("nor a sound server, an emulator or a test tool",
          not set(packages) & NEVER_FOR_RUN, " ".join(sorted(set(packages) & NEVER_FOR_RUN)))
    check("the run set holds the compiler, CMake, Qt, ALSA with its pulse plugin and the font",
          {"build-essential", "cmake", "qt6-base-dev", "qt6-l10n-tools", "libasound2-dev",
           "libasound2-plugins", "fonts-ipafont-gothic"} <= set(packages), " ".join(packages))
    return 0 if all(RESULTS) else 1


if __name__ == "__main__":
    sys.exit(main())
