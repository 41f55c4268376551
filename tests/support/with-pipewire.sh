#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a private PipeWire: pipewire, wireplumber and pipewire-pulse under
# a D-Bus session bus of their own and their own runtime directory, with a null sink whose
# monitor is the default source. ALSA's "default" reaches it through the pulse plugin, as
# on a Debian desktop without pipewire-alsa; with --alsa-plugin first (with-pipewire-alsa.sh)
# through PipeWire's own ALSA plugin instead, as on a stock GNOME desktop, the plugin taken
# from where scripts/setup test unpacked it (build/pipewire-alsa, or $TUVLAN_PIPEWIRE_ALSA).
# Everything is stopped however the command ends.
set -euo pipefail

alsa_conf=
if [ "${1:-}" = --alsa-plugin ]; then
  shift
  unpacked=${TUVLAN_PIPEWIRE_ALSA:-$(dirname "${BASH_SOURCE[0]}")/../../build/pipewire-alsa}
  pcm=$(find "$unpacked/root" -name libasound_module_pcm_pipewire.so 2>/dev/null | head -n 1)
  ctl=$(find "$unpacked/root" -name libasound_module_ctl_pipewire.so 2>/dev/null | head -n 1)
  if [ -z "$pcm" ] || [ -z "$ctl" ]; then
    echo "with-pipewire: no PipeWire ALSA plugin under $unpacked; scripts/setup test fetches it" >&2
    exit 1
  fi
  pcm=$(realpath "$pcm")
  ctl=$(realpath "$ctl")
  # The plugin's library by its full path, since it is not where ALSA looks for plugins.
  alsa_conf="pcm_type.pipewire { lib \"$pcm\" }
ctl_type.pipewire { lib \"$ctl\" }
pcm.!default { type pipewire playback_node \"-1\" capture_node \"-1\" }
ctl.!default { type pipewire }"
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/tuvlan-pipewire-XXXXXX")
pids=()
cleanup() {
  local pid
  # The session manager and the pulse server first, the bus last: each one's exit is
  # quieter while the ones it talks to are still there.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$runtime"
}
trap cleanup EXIT

mkdir -p "$runtime/config/pipewire/pipewire.conf.d" "$runtime/state" "$runtime/pulse"
chmod 700 "$runtime"
# The graph runs at the sink's rate, so 44.1 kHz streams pass without resampling.
cat > "$runtime/config/pipewire/pipewire.conf.d/tuvlan.conf" <<CONF
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
CONF

export XDG_RUNTIME_DIR="$runtime" HOME="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime"
export XDG_CONFIG_HOME="$runtime/config" XDG_STATE_HOME="$runtime/state"
export PULSE_RUNTIME_PATH="$runtime/pulse" PULSE_SERVER="unix:$runtime/pulse/native"
# A client must never start a PulseAudio of its own when this server is gone.
printf 'autospawn = no\n' >"$runtime/client.conf"
export PULSE_CLIENTCONFIG="$runtime/client.conf"

# Each daemon dies with this shell even when it is killed outright (SIGKILL, a timeout).
start() {
  local name=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY setpriv --pdeathsig KILL "$@" >>"$runtime/$name.log" 2>&1 &
  pids+=($!)
}

start dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
for _ in $(seq 100); do [ -S "$runtime/bus" ] && break; sleep 0.05; done
start pipewire pipewire
for _ in $(seq 100); do [ -S "$runtime/pipewire-0" ] && break; sleep 0.05; done
start wireplumber wireplumber
start pipewire-pulse pipewire-pulse

up=
for _ in $(seq 200); do
  if pactl info >/dev/null 2>&1; then up=1; break; fi
  sleep 0.05
done
if [ -z "$up" ] || ! pactl load-module module-null-sink sink_name=tuvlan_null \
    rate=44100 channels=2 format=s16le >/dev/null; then
  echo "with-pipewire: the private PipeWire did not come up" >&2
  tail -n 20 "$runtime"/*.log >&2
  exit 1
fi
pactl set-default-sink tuvlan_null
# The session manager may take a moment to see the new sink and its monitor.
for _ in $(seq 100); do
  pactl set-default-source tuvlan_null.monitor 2>/dev/null &&
    [ "$(pactl get-default-source 2>/dev/null)" = tuvlan_null.monitor ] && break
  sleep 0.05
done
if [ "$(pactl get-default-source 2>/dev/null)" != tuvlan_null.monitor ]; then
  echo "with-pipewire: the null sink's monitor did not become the default source" >&2
  tail -n 20 "$runtime"/*.log >&2
  exit 1
fi

source "$(dirname "${BASH_SOURCE[0]}")/run-command.sh"
