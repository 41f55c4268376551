"""Installs the program as a package would and starts the installed copy under Xvfb.

    python3 install_test.py <build dir>

Checks that cmake --install lays out the program, its desktop entry and its icon, that
CPack makes a .deb whose dependencies are Debian packages, and that the program unpacked
from that .deb into a temporary root opens its window and ends on EXIT."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import desktop  # noqa: E402
from recorder import Recorder  # noqa: E402

RESULTS = []


def check(name, ok, detail=""):
    RESULTS.append(bool(ok))
    print(f"{'PASS' if ok else 'FAIL'}: {name}" + (f" ({detail})" if detail else ""), flush=True)
    return ok


def main():
    build = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="tuvlan-install-")
    try:
        root = os.path.join(work, "root")
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True,
                       env=dict(os.environ, DESTDIR=root), capture_output=True)
        for path in ("usr/bin/tuvlan", "usr/share/applications/tuvlan.desktop",
                     "usr/share/icons/hicolor/scalable/apps/tuvlan.svg",
                     "usr/share/metainfo/invalid.tuvlan.Tuvlan.metainfo.xml"):
            check(f"installs /{path}", os.path.exists(os.path.join(root, path)))
        desktop_file = os.path.join(root, "usr/share/applications/tuvlan.desktop")
        if shutil.which("desktop-file-validate"):
            r = subprocess.run(["desktop-file-validate", desktop_file], capture_output=True,
                               text=True)
            check("the desktop entry is valid", r.returncode == 0 and not r.stdout.strip(),
                  r.stdout.strip())
        with open(desktop_file) as f:
            entry = f.read()
        check("the desktop entry is in the Audio menu", "Categories=AudioVideo;Audio;" in entry)
        # The tree, so that the file's name is checked against its id too.
        r = subprocess.run(["appstreamcli", "validate-tree", "--no-net", root],
                           capture_output=True, text=True)
        check("the installed AppStream file is valid", r.returncode == 0, r.stdout.strip())

        packages = os.path.join(work, "packages")
        r = subprocess.run(["cpack", "-G", "DEB", "--config",
                            os.path.join(build, "CPackConfig.cmake"), "-B", packages],
                           cwd=build, capture_output=True, text=True)
        debs = glob.glob(os.path.join(packages, "*.deb"))
        if not check("CPack makes a .deb", r.returncode == 0 and len(debs) == 1,
                     r.stderr.strip()[-300:]):
            return
        depends = subprocess.run(["dpkg-deb", "-f", debs[0], "Depends"], capture_output=True,
                                 text=True).stdout.strip()
        names = [d.strip().split()[0] for d in depends.split(",") if d.strip()]
        check("the .deb depends on Qt Widgets and ALSA",
              any(n.startswith("libqt6widgets6") for n in names) and "libasound2" in names,
              depends)
        missing = [n for n in names
                   if subprocess.run(["apt-cache", "show", n], capture_output=True).returncode]
        check("every dependency is a Debian package", not missing, " ".join(missing))

        unpacked = os.path.join(work, "unpacked")
        subprocess.run(["dpkg-deb", "-x", debs[0], unpacked], check=True)
        program = os.path.join(unpacked, "usr/bin/tuvlan")
        check("the .deb holds the program, the entry, the icon and the AppStream file",
              os.path.exists(program)
              and os.path.exists(os.path.join(unpacked, "usr/share/applications/tuvlan.desktop"))
              and os.path.exists(os.path.join(
                  unpacked, "usr/share/metainfo/invalid.tuvlan.Tuvlan.metainfo.xml"))
              and os.path.exists(os.path.join(
                  unpacked, "usr/share/icons/hicolor/scalable/apps/tuvlan.svg")))
        with desktop(sound=False) as d:
            rec = Recorder(d, program, work)
            try:
                check("the installed program opens its window", rec.size[0] > 300, str(rec.size))
                rec.click("exit")
                check("and ends on EXIT", rec.wait_exit(10) == 0)
            finally:
                rec.kill()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    passed = sum(RESULTS)
    print(f"{passed} passed, {len(RESULTS) - passed} failed")
    sys.exit(0 if RESULTS and passed == len(RESULTS) else 1)


if __name__ == "__main__":
    main()
