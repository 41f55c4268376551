// SPDX-License-Identifier: GPL-3.0-or-later
// The capture device as the wave-input reader sees it: small enough to put a scripted one
// in place of ALSA. Calls return 0 (or a frame count) on success and a negative errno on
// failure, the way ALSA does, so the reader's loop is the same for both.
#pragma once

#include <cerrno>
#include <functional>
#include <memory>

#include "platform/mm/BootClock.h"
#include "platform/mm/MMSystem.h"

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // Opens the device for capture in this format, conversion allowed; again after Close,
    // when a lost device is opened afresh.
    virtual int Open(const WAVEFORMATEX& wfx) = 0;
    // Begins capturing, or begins again after Halt or Recover.
    virtual int Start() = 0;
    // Reads up to nFrames whole frames without waiting: how many were read, -EAGAIN when
    // none is ready, -EPIPE after an overrun, -ESTRPIPE while suspended, or another error.
    virtual long Read(void* pFrames, unsigned long nFrames) = 0;
    // Waits until frames are ready, an error is due or Wake is called.
    virtual int Wait() = 0;
    // Any thread, at any time (even during Open or Close): ends a Wait in progress, or else
    // the next one, at once.
    virtual void Wake() = 0;
    // After a failed Read: prepares the device again (an overrun), resumes it (a suspend)
    // or tries to, so that capturing can go on.
    virtual int Recover(int error) = 0;
    // Reads up to nFrames of the frames the device holds at this moment, however few, without
    // waiting: how many were read, 0 when it holds none, or a negative errno. Used at a stop,
    // so that what was captured before it is kept.
    virtual long ReadHeld(void* pFrames, unsigned long nFrames) = 0;
    // At a stop, after ReadHeld has taken what is there: waits until the frames captured
    // before now that are still on their way have arrived (a sound server sends them a
    // period at a time), or a little longer than a period at most.
    virtual void WaitForInFlight() = 0;
    // After a Read that reported -EPIPE, before Recover: how many frames the overrun has
    // cost, at least [frames]; 0 when the device cannot tell.
    virtual unsigned long OverrunFrames() = 0;
    // Stops capturing and drops what the device holds. Open, Start, Recover, Halt and Close
    // may wait on a sound server for as long as it takes (the pulse plugin waits for the
    // server's reply to each); only the reader calls them.
    virtual int Halt() = 0;
    virtual void Close() = 0;
    // After Open: how many frames the device hands over at a time (its period), and how many
    // it can hold (its buffer) [frames]; 0 when it cannot tell.
    virtual unsigned long PeriodFrames() { return 0; }
    virtual unsigned long BufferFrames() { return 0; }
    // Once frames have come: how many frames the device has captured and not yet handed over
    // (its delay), so that frames read plus this is its capture position [frames]; a negative
    // errno when it cannot tell.
    virtual long Delay() { return -ENOSYS; }
    // The time the device's frames are measured against; any thread. A scripted device may
    // run a clock of its own.
    virtual BootClock::time_point Now() { return BootClock::now(); }
};

using CaptureSourceFactory = std::function<std::shared_ptr<CaptureSource>()>;

// Where waveInOpen takes its device from; an empty factory restores ALSA's "default".
// Call it from the thread that opens devices, while none is being opened.
void SetCaptureSourceFactory(CaptureSourceFactory factory);
std::shared_ptr<CaptureSource> MakeCaptureSource();
