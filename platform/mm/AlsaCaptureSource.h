// SPDX-License-Identifier: GPL-3.0-or-later
// Capture from ALSA's PCM "default" (on a desktop, PulseAudio or PipeWire), non-blocking,
// with an eventfd beside the PCM's poll descriptors so that Wake can end a Wait.
#pragma once

#include <alsa/asoundlib.h>
#include <poll.h>

#include <chrono>

#include "platform/mm/CaptureSource.h"

class AlsaCaptureSource : public CaptureSource {
public:
    AlsaCaptureSource();
    ~AlsaCaptureSource() override;
    AlsaCaptureSource(const AlsaCaptureSource&) = delete;
    AlsaCaptureSource& operator=(const AlsaCaptureSource&) = delete;

    int Open(const WAVEFORMATEX& wfx) override;
    int Start() override;
    long Read(void* pFrames, unsigned long nFrames) override;
    int Wait() override;
    void Wake() override;
    long ReadHeld(void* pFrames, unsigned long nFrames) override;
    void WaitForInFlight() override;
    unsigned long OverrunFrames() override;
    int Recover(int error) override;
    int Halt() override;
    void Close() override;
    unsigned long PeriodFrames() override;
    unsigned long BufferFrames() override;
    long Delay() override;

private:
    // Whether the PCM can go on at all, as its plugin tells when its events are read back:
    // 0, or why not, for good.
    int Failure(pollfd* fds, unsigned count);
    int Failure();

    snd_pcm_t* pcm_ = nullptr;
    int failure_ = 0;     // what Failure found, until the PCM is closed
    unsigned rate_ = 0;   // [frames/s]
    bool pulse_ = false;  // the pulse plugin, which gives no delay to go by
    // When a Read last brought frames: an overrun cannot have lost more than came since.
    std::chrono::steady_clock::time_point lastRead_{};
    const int wakeFd_;     // eventfd written by Wake; for the source's whole life
    const int wakeError_;  // why there is none
};
