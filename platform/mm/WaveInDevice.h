// SPDX-License-Identifier: GPL-3.0-or-later
// One open wave-input device: the queue of the program's buffers and the reader thread
// that fills them from a CaptureSource. Knows nothing of windows: each buffer handed back,
// and each change of the input (lost, back, given up), goes to a notifier.
//
// Two threads meet here. The program's thread calls the public operations; the reader
// thread reads the source into its own scratch buffer and then, holding mutex_, copies
// whole frames into the head-of-queue buffers and hands the full ones to the notifier. The
// reader touches no buffer except under mutex_, and the program's thread touches no queued
// buffer, so a buffer being reset or released is never being written. Only the reader
// calls the source once it runs, except Wake, which any thread may call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mm/CaptureSource.h"
#include "platform/mm/WaveIn.h"

// Told, in order, of each buffer handed back (MM_WIM_DATA, lParam the WAVEHDR*) and of each
// change of the input (MM_WIM_LOST, MM_WIM_BACK, MM_WIM_GONE): on the reader thread with the
// device's mutex held, or on the program's thread inside Stop and Reset. It may only pass
// the news on (post it); it must never call back into the device.
using WaveInNotifier = std::function<void(HWAVEIN, UINT uMsg, LPARAM lParam)>;

// How a lost input is brought back: tried again every reopenPause, given up once reopenFor
// has passed since the loss; and how long a stop waits for the source to be read out.
struct WaveInTiming {
    std::chrono::milliseconds reopenPause{500};
    std::chrono::milliseconds reopenFor{10000};
    std::chrono::milliseconds stopTimeout{1000};
};

class WaveInDevice {
public:
    WaveInDevice(HWAVEIN handle, std::shared_ptr<CaptureSource> source, const WAVEFORMATEX& wfx,
                 WaveInNotifier notify, const WaveInTiming& timing = {});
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
    // every frame captured before the call reaches the program. Returns once that is done,
    // or after the stop timeout; what is read out after that is counted as lost.
    MMRESULT Stop();
    // Hands back every queued buffer, once a read-out that outlasted Stop has ended.
    MMRESULT Reset();
    // Refuses while buffers are queued; otherwise ends the reader and closes the source.
    MMRESULT Close();
    WaveInCounters Counters() const;

private:
    // Each state, and what moves it (Enter holds the whole table):
    enum class State {
        kIdle,       // not capturing. Start -> kCapturing
        kCapturing,  // Stop -> kStopping; Reset -> kIdle; a failure for good -> kLost
        kStopping,   // the reader reads out the source -> kIdle; Stop's timeout -> kStopLate
        kStopLate,   // Stop has returned, the read-out goes on, its frames counted as lost;
                     // ended by the reader -> kIdle
        kLost,       // the source failed for good and is closed; reopened every pause:
                     // reopened -> kCapturing; reopenFor passed -> kGivenUp; Stop, Reset -> kIdle
        kGivenUp,    // not back in time; the source stays closed. Stop, Reset -> kIdle
        kClosing,    // from any state: the reader ends
    };

    // mutex_ held: moves to next if the table allows it from the current state.
    bool Enter(State next);

    void Run();
    // Reader thread, mutex_ not held.
    void Place(const BYTE* pFrames, unsigned long nFrames);
    void ReadOutHeld();
    void CountOverrun(unsigned long nFrames);
    void Lose(int error);
    // One try at opening the source again, after a pause; whether it is capturing again.
    bool Reopen();
    // mutex_ held.
    void HandBackHead();
    void Interrupt();

    const HWAVEIN handle_;
    const std::shared_ptr<CaptureSource> source_;
    const WAVEFORMATEX wfx_;
    const WaveInNotifier notify_;
    const WaveInTiming timing_;
    std::vector<BYTE> scratch_;  // reader thread only
    unsigned long scratchFrames_;

    // Guards the queue, the queued buffers, the state, the times and the counters. Lock
    // order: mutex_, then whatever the notifier takes (the window table's, then Qt's post
    // queue), then the source's own; nothing is taken before mutex_.
    mutable std::mutex mutex_;
    std::condition_variable stateChanged_;
    std::deque<WAVEHDR*> queue_;
    State state_ = State::kIdle;
    // When frames last came (or the capture started): a loss has cost the time since.
    std::chrono::steady_clock::time_point framesAt_{};
    std::chrono::steady_clock::time_point lostAt_{};  // when the input was found lost
    WaveInCounters counters_;

    std::thread reader_;
};
