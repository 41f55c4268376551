// One open wave-input device: the queue of the program's buffers and the reader thread
// that fills them from a CaptureSource. Knows nothing of windows: each buffer handed back
// goes to a notifier.
//
// Two threads meet here. The program's thread calls the public operations; the reader
// thread reads the source into its own scratch buffer and then, holding mutex_, copies
// whole frames into the head-of-queue buffers and hands the full ones to the notifier. The
// reader touches no buffer except under mutex_, and the program's thread touches no queued
// buffer, so a buffer being reset or released is never being written.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mm/CaptureSource.h"
#include "platform/mm/WaveIn.h"

// Told of each buffer handed back, in the order they come back: on the reader thread with
// the device's mutex held, or on the program's thread inside Stop and Reset. It may only
// pass the news on (post it); it must never call back into the device.
using WaveInNotifier = std::function<void(HWAVEIN, WAVEHDR*)>;

class WaveInDevice {
public:
    WaveInDevice(HWAVEIN handle, std::shared_ptr<CaptureSource> source, const WAVEFORMATEX& wfx,
                 WaveInNotifier notify);
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    HWAVEIN Handle() const { return handle_; }

    // Opens the source and starts the reader (which waits for Start). On failure
    // *pSystemError gets the source's negative errno, if it gave one.
    MMRESULT Open(int* pSystemError);
    MMRESULT Prepare(WAVEHDR* pwh);
    MMRESULT Unprepare(WAVEHDR* pwh);
    MMRESULT Add(WAVEHDR* pwh);
    MMRESULT Start();
    // Reads out what the source holds, places it, then hands back the partly filled buffer:
    // every frame captured before the call reaches the program. Returns once that is done.
    MMRESULT Stop();
    MMRESULT Reset();
    // Refuses while buffers are queued; otherwise ends the reader and closes the source.
    MMRESULT Close();
    WaveInCounters Counters() const;

private:
    void Run();
    // Reader thread, mutex_ not held.
    void Place(const BYTE* pFrames, unsigned long nFrames);
    void ReadOutHeld();
    void Failed();
    void PauseAfterFailure();
    // mutex_ held.
    void HandBackHead();
    void Interrupt();

    const HWAVEIN handle_;
    const std::shared_ptr<CaptureSource> source_;
    const WAVEFORMATEX wfx_;
    const WaveInNotifier notify_;
    std::vector<BYTE> scratch_;  // reader thread only
    unsigned long scratchFrames_;

    // Guards the queue, the queued buffers, the state flags and the counters. Lock order:
    // mutex_, then whatever the notifier takes (the window table's, then Qt's post queue),
    // then the source's own; nothing is taken before mutex_.
    mutable std::mutex mutex_;
    std::condition_variable stateChanged_;
    std::deque<WAVEHDR*> queue_;
    bool capturing_ = false;  // between Start and Stop or Reset
    bool stopping_ = false;   // Stop waits while the reader reads out what the source holds
    bool closing_ = false;
    bool failing_ = false;  // a failure was reported and no frame has come since
    WaveInCounters counters_;

    std::thread reader_;
};
