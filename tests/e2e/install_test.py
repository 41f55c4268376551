# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the program as a package would and starts the installed copy under Xvfb.

    python3 install_test.py <build dir>

Checks that cmake --install lays out the program, its desktop entry, its icon, its
AppStream file, its manual page, copyright and changelog, that CPack makes a .deb whose
dependencies are Debian packages and that Debian's own checks (lintian, appstreamcli,
desktop-file-validate) accept, and that the program unpacked from that .deb into a temporary
root opens its window and ends on EXIT."""

import glob
import gzip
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


def appstreamcli(*args):
    """Runs appstreamcli with the one finding we cannot mend yet lowered to a note: there is
    no project homepage, which AppStream 1.0 warns of. 0.16 neither warns nor knows the tag."""
    lowered = ["--override=url-homepage-missing=info"]
    r = subprocess.run(["appstreamcli", *args[:1], *lowered, *args[1:]], capture_output=True,
                       text=True)
    if "url-homepage-missing' is not recognized" in r.stdout + r.stderr:
        r = subprocess.run(["appstreamcli", *args], capture_output=True, text=True)
    return r


def main():
    build = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="tuvlan-install-")
    try:
        root = os.path.join(work, "root")
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True,
                       env=dict(os.environ, DESTDIR=root), capture_output=True)
        for path in ("usr/bin/tuvlan", "usr/share/applications/tuvlan.desktop",
                     "usr/share/icons/hicolor/scalable/apps/tuvlan.svg",
                     "usr/share/metainfo/invalid.tuvlan.Tuvlan.metainfo.xml",
                     "usr/share/man/man1/tuvlan.1.gz", "usr/share/doc/tuvlan/copyright",
                     "usr/share/doc/tuvlan/changelog.gz"):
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
        r = appstreamcli("validate-tree", "--no-net", root)
        check("the installed AppStream tree is valid", r.returncode == 0, r.stdout.strip())
        metainfo = os.path.join(root, "usr/share/metainfo/invalid.tuvlan.Tuvlan.metainfo.xml")
        r = appstreamcli("validate", "--no-net", metainfo)
        check("the AppStream file is valid on its own", r.returncode == 0, r.stdout.strip())
        with open(metainfo) as f:
            info = f.read()
        check("it names the licence and the developer, and no placeholder address",
              "<project_license>GPL-3.0-or-later</project_license>" in info
              and "<developer_name>" in info and ".invalid/" not in info)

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
              any(n.startswith("libqt6widgets6") for n in names)
              # Debian 13's has the 64-bit time_t suffix
              and any(n in ("libasound2", "libasound2t64") for n in names),
              depends)
        missing = [n for n in names
                   if subprocess.run(["apt-cache", "show", n], capture_output=True).returncode]
        recommends = subprocess.run(["dpkg-deb", "-f", debs[0], "Recommends"],
                                    capture_output=True, text=True).stdout
        suggests = subprocess.run(["dpkg-deb", "-f", debs[0], "Suggests"], capture_output=True,
                                  text=True).stdout
        check("it recommends Qt's Wayland plugin and translations and suggests the GTK "
              "platform theme",
              "qt6-wayland" in recommends and "qt6-translations-l10n" in recommends
              and "qt6-gtk-platformtheme" in suggests,
              f"{recommends.strip()} / {suggests.strip()}")
        for field in (recommends, suggests):
            names += [d.strip().split()[0] for d in field.split(",") if d.strip()]
        missing = [n for n in names
                   if subprocess.run(["apt-cache", "show", n], capture_output=True).returncode]
        check("every dependency, recommendation and suggestion is a Debian package",
              not missing, " ".join(missing))
        description = subprocess.run(["dpkg-deb", "-f", debs[0], "Description"],
                                     capture_output=True, text=True).stdout.splitlines()
        check("the .deb has an extended description", len(description) > 3, str(description[:2]))
        # Informational tags shown too, so that a lost hardening flag shows as well.
        r = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", debs[0]],
                           capture_output=True, text=True)
        tags = [t for t in r.stdout.splitlines() if t[:2] in ("E:", "W:", "I:")]
        check("lintian reports no error or warning", r.returncode == 0, "; ".join(tags))
        check("and the program is built hardened",
              not any("hardening-" in t for t in tags), "; ".join(tags))

        unpacked = os.path.join(work, "unpacked")
        subprocess.run(["dpkg-deb", "-x", debs[0], unpacked], check=True)
        program = os.path.join(unpacked, "usr/bin/tuvlan")
        check("the .deb holds the program, the entry, the icon, the AppStream file, the manual "
              "page, the copyright and the changelog",
              os.path.exists(program)
              and os.path.exists(os.path.join(unpacked, "usr/share/man/man1/tuvlan.1.gz"))
              and os.path.exists(os.path.join(unpacked, "usr/share/doc/tuvlan/changelog.gz"))
              and os.path.exists(os.path.join(unpacked, "usr/share/applications/tuvlan.desktop"))
              and os.path.exists(os.path.join(
                  unpacked, "usr/share/metainfo/invalid.tuvlan.Tuvlan.metainfo.xml"))
              and os.path.exists(os.path.join(
                  unpacked, "usr/share/icons/hicolor/scalable/apps/tuvlan.svg")))
        with open(os.path.join(unpacked, "usr/share/doc/tuvlan/copyright")) as f:
            copyright_file = f.read()
        check("the copyright file is machine-readable and under GPL 3 or later",
              copyright_file.startswith(
                  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
              and "License: GPL-3+" in copyright_file
              and "/usr/share/common-licenses/GPL-3" in copyright_file)
        with gzip.open(os.path.join(unpacked, "usr/share/doc/tuvlan/changelog.gz"), "rt") as f:
            first = f.readline()
        version = subprocess.run(["dpkg-deb", "-f", debs[0], "Version"], capture_output=True,
                                 text=True).stdout.strip()
        check("the changelog's latest entry is this version", first.startswith(
            f"tuvlan ({version}) "), first.strip())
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
