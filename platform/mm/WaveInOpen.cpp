// SPDX-License-Identifier: GPL-3.0-or-later
// waveInOpen's window callback: a small adapter that posts MM_WIM_DATA (and the news of a
// lost input), the one place where wave input meets the window layer.
#include "platform/mm/WaveIn.h"
#include "platform/mm/WaveInNotify.h"

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR /*dwInstance*/, DWORD fdwOpen) {
    if (phwi == nullptr || pwfx == nullptr) return MMSYSERR_INVALPARAM;
    *phwi = nullptr;
    if (uDeviceID != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    if (fdwOpen != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (dwCallback == 0) return MMSYSERR_INVALPARAM;
    const auto hwnd = reinterpret_cast<HWND>(dwCallback);
    // PostMessage is safe from any thread and drops what is posted to a window gone.
    return waveInOpenNotify(phwi, pwfx, [hwnd](HWAVEIN hwi, UINT uMsg, LPARAM lParam) {
        PostMessage(hwnd, uMsg, reinterpret_cast<WPARAM>(hwi), lParam);
    });
}
