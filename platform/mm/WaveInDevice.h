// One open wave-input device: the queue of the program's buffers and the reader thread
// that fills them from a CaptureSource.
//
// Two threads meet here. The program's thread calls the public operations; the reader
// thread reads the source into its own scratch buffer and then, holding mutex_, copies
// whole frames into the head-of-queue buffers and posts the full ones. The reader touches
// no buffer except under mutex_, and the program's thread touches no queued buffer, so a
// buffer being reset or released is never being written.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mm/CaptureSource.h"
#include "platform/mm/WaveIn.h"

class WaveInDevice {
public:
    WaveInDevice(std::shared_ptr<CaptureSource> source, const WAVEFORMATEX& wfx, HWND notify);
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    HWAVEIN Handle() { return reinterpret_cast<HWAVEIN>(this); }

    // Opens the source and starts the reader (which waits for Start).
    MMRESULT Open();
    MMRESULT Prepare(WAVEHDR* pwh);
    MMRESULT Unprepare(WAVEHDR* pwh);
    MMRESULT Add(WAVEHDR* pwh);
    MMRESULT Start();
    MMRESULT Stop();
    MMRESULT Reset();
    // Refuses while buffers are queued; otherwise ends the reader and closes the source.
    MMRESULT Close();
    WaveInCounters Counters() const;

private:
    void Run();
    // Reader thread, mutex_ not held.
    void Place(const BYTE* pFrames, unsigned long nFrames);
    void Failed();
    void PauseAfterFailure();
    // mutex_ held.
    void HandBackHead();
    void Interrupt();

    const std::shared_ptr<CaptureSource> source_;
    const WAVEFORMATEX wfx_;
    const HWND notify_;
    std::vector<BYTE> scratch_;  // reader thread only
    unsigned long scratchFrames_;

    // Guards the queue, the queued buffers, the state flags and the counters.
    mutable std::mutex mutex_;
    std::condition_variable stateChanged_;
    std::deque<WAVEHDR*> queue_;
    bool capturing_ = false;  // between Start and Stop or Reset
    bool closing_ = false;
    bool failing_ = false;  // a failure was reported and no frame has come since
    WaveInCounters counters_;

    std::thread reader_;
};
