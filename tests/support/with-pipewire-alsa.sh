#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a private PipeWire that ALSA's "default" reaches through
# PipeWire's own ALSA plugin, as on a stock GNOME desktop (see with-pipewire.sh).
exec "$(dirname "${BASH_SOURCE[0]}")/with-pipewire.sh" --alsa-plugin "$@"
