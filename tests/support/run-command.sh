# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the private-server wrappers once their server is up: points ALSA's "default"
# at it (through the pulse plugin, unless $alsa_conf says otherwise), runs the command and
# exits with the command's status. $runtime is the wrapper's runtime directory.

if [ -z "${alsa_conf:-}" ]; then
  alsa_conf=$'pcm.!default { type pulse }\nctl.!default { type pulse }'
fi
printf '%s\n' "$alsa_conf" >"$runtime/asound.conf"
export ALSA_CONFIG_PATH="$runtime/asound.conf"
# In the background, so that a signal to the wrapper reaches the command at once instead
# of waiting for it to finish; the explicit redirection keeps its standard input.
"$@" <&0 &
command=$!
trap 'kill -TERM "$command" 2>/dev/null || true' TERM INT HUP
status=0
wait "$command" || status=$?
# A trapped signal ends the first wait early; this one returns the command's own status.
while kill -0 "$command" 2>/dev/null; do
  status=0
  wait "$command" || status=$?
done
exit $status
