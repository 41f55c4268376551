// SPDX-License-Identifier: GPL-3.0-or-later
// Wave input: the system's default capture device with buffers the program queues and the
// device hands back, each filled buffer reported by posting MM_WIM_DATA to a window.
//
// The device keeps to these rules, which the program depends on:
// - queued buffers are filled in queue order with whole frames only, so every buffer
//   starts on a frame; a buffer is handed back (WHDR_DONE) once no further whole frame
//   fits, with dwBytesRecorded = whole frames * nBlockAlign;
// - waveInStop first reads out what the device still holds, so that every frame captured
//   before the call is placed, then hands back the partly filled buffer (one holding at
//   least a frame) and keeps the empty ones queued; the buffers it hands back are
//   notified before it returns. waveInReset hands back every queued buffer, in order;
// - waveInClose refuses (WAVERR_STILLPLAYING) while buffers are queued, and
//   waveInUnprepareHeader refuses a queued buffer the same way;
// - with no buffer queued the device keeps reading and drops what it cannot place,
//   counting the frames; an overrun is recovered and counted, and capture goes on;
// - a device that fails for good (a read or a recovery fails: its sound server gone, the
//   interface unplugged) is a lost input: the buffer being filled is handed back as it
//   stands, then MM_WIM_LOST is posted; the device is closed and opened afresh in the same
//   format every half second or so. When it opens, MM_WIM_BACK is posted and the time
//   it was lost is counted in framesInputLost; after about 10 s it is given up on,
//   MM_WIM_GONE is posted and nothing more comes until waveInStop or waveInReset;
// - from a capture's first frames, the frames delivered are held against the time passed
//   (CLOCK_BOOTTIME, a card's drift followed): whatever falls short beyond the stream's
//   own rhythm (a third of a period, 40 ms at least) was never captured and is counted in
//   framesStalled, and MM_WIM_FLOWING is posted, as soon as the frames after it are in;
// - a capture whose frames stop coming for a second or so is stalled (waveInGetStalled);
//   a stall still going on at waveInStop has cost the time up to it;
// - each waveInStart begins a capture of its own: nothing read for an earlier one (a
//   read-out that outlasted waveInStop) reaches it; frames read after the program stopped
//   waiting for them are counted in framesLate;
// - no call waits on the sound server for long, each counted from its own call:
//   waveInOpen gives up after 2 s, and waveInStop, waveInReset and waveInClose together
//   return within 2 s; what the device still has to do then (halting and closing a device
//   its server holds up) ends behind them. While one device is left behind so, waveInOpen
//   waits for it within its 2 s and then fails as an open with no answer does, rather than
//   leave a second behind.
#pragma once

#include <cstdint>

#include "platform/mm/MMSystem.h"

// uDeviceID: WAVE_MAPPER. fdwOpen: CALLBACK_WINDOW, dwCallback the HWND to post
// MM_WIM_DATA to (wParam the device, lParam the WAVEHDR*). Defined beside the window layer.
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
// The buffer must be prepared, not queued, and hold at least one frame.
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInStop(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInClose(HWAVEIN hwi);

// What the device has done since it was opened, for tests and measurements.
struct WaveInCounters {
    std::uint64_t framesCaptured = 0;   // read from the device while started
    std::uint64_t framesDropped = 0;    // of those, read while no buffer was queued
    std::uint64_t framesOverrun = 0;    // lost to overruns before they were read, at least
    std::uint64_t buffersDone = 0;      // handed back to the program
    std::uint64_t framesLate = 0;       // read out after a stop had stopped waiting for them
    std::uint64_t framesInputLost = 0;  // while the input was lost, until it was back
    std::uint64_t framesStalled = 0;    // short of the time passed: gaps in the stream
    std::uint32_t overruns = 0;         // device overruns
    std::uint32_t failures = 0;         // failures for good: each one lost the input
};
MMRESULT waveInGetCounters(HWAVEIN hwi, WaveInCounters* pCounters);
// Whether the capture has had no frame for the stall time (a second, unless tests set it).
MMRESULT waveInGetStalled(HWAVEIN hwi, BOOL* pStalled);
// Waits until the reader thread of every device ever opened has ended, closed devices left
// behind included, or dwMilliseconds have passed: whether they all have. At the program's
// end, a reader still inside the sound server's library must not see it torn down.
bool waveInWaitForReaders(DWORD dwMilliseconds);

// The system's reason for the latest failed waveInOpen on this thread (ALSA's words), or
// an empty text.
const char* waveInGetSystemErrorText();
// The system's words for a negative errno of the device (MM_WIM_LOST, MM_WIM_GONE).
const char* waveInGetSystemErrorText(LPARAM nSystemError);
// The input waveInOpen opens, as messages name it: ALSA "default".
const char* waveInGetInputName();
