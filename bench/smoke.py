# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs one benchmark as a smoke run: it must exit with status 0 and print every figure
asked for (each a regular expression that must match its output). No time is judged.

    python3 bench/smoke.py --expect REGEX [--expect REGEX ...] -- COMMAND [ARG ...]
"""

import argparse
import re
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--expect", action="append", default=[], required=True)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    sys.stdout.write(run.stdout)
    missing = [e for e in args.expect if not re.search(e, run.stdout, re.M)]
    for e in missing:
        print(f"smoke: no figure matching {e!r} in the output", file=sys.stderr)
    if run.returncode != 0:
        print(f"smoke: exit status {run.returncode}", file=sys.stderr)
    sys.exit(1 if missing or run.returncode != 0 else 0)


if __name__ == "__main__":
    main()
