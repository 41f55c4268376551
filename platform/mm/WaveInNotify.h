// SPDX-License-Identifier: GPL-3.0-or-later
// Wave input without windows: the device tells a notifier of each buffer it hands back.
// waveInOpen's window callback is built on this; tests of the device use it directly.
#pragma once

#include "platform/mm/WaveInDevice.h"

// Opens the default input in *pwfx; notify is called for every buffer handed back (see
// WaveInNotifier for where it runs and what it may do).
MMRESULT waveInOpenNotify(HWAVEIN* phwi, const WAVEFORMATEX* pwfx, WaveInNotifier notify);
// How devices opened from now on bring a lost input back and wait at a stop; shorter
// only in tests. Call it from the thread that opens devices, while none is being opened.
void SetWaveInTiming(const WaveInTiming& timing);
// How devices opened from now on start their reader threads; an empty starter restores
// std::thread. Only tests set one (one that fails, say). Same rules as SetWaveInTiming.
void SetWaveInThreadStarter(WaveInThreadStarter starter);
