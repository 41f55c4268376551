#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a private PulseAudio server: a null sink whose monitor is the
# default source, under its own runtime directory, reached by ALSA's "default" through
# the pulse plugin. The server is stopped however the command ends, and dies with this
# script even when the script itself is killed outright.
set -euo pipefail

runtime=$(mktemp -d "${TMPDIR:-/tmp}/tuvlan-pulse-XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

mkdir -p "$runtime/pulse"
export XDG_RUNTIME_DIR="$runtime" HOME="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse" PULSE_SERVER="unix:$runtime/pulse/native"
# A client must never start a PulseAudio of its own when this server is gone.
printf 'autospawn = no\n' >"$runtime/client.conf"
export PULSE_CLIENTCONFIG="$runtime/client.conf"
cat > "$runtime/default.pa" <<CONF
load-module module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=tuvlan_null rate=44100 channels=2 format=s16le
set-default-sink tuvlan_null
set-default-source tuvlan_null.monitor
CONF

# -n: no default configuration; --system=false and its own runtime directory let it run
# as root as well as any user.
setpriv --pdeathsig KILL pulseaudio -n -F "$runtime/default.pa" --daemonize=no --system=false --exit-idle-time=-1 \
  --use-pid-file=no --disable-shm=yes --log-target=stderr 2>"$runtime/pulse.log" &
server=$!
for _ in $(seq 200); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-pulse: the private PulseAudio server did not come up" >&2
  cat "$runtime/pulse.log" >&2
  exit 1
fi

source "$(dirname "${BASH_SOURCE[0]}")/run-command.sh"
