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
// calls the source, except Wake, which any thread may call.
//
// Nothing the program's thread does waits on the source for more than a set time: the
// reader opens, halts and closes it, and an open, a stop or a close that outlasts its time
// returns and leaves the rest to the reader, which holds the device alive until it ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/mm/BootClock.h"
#include "platform/mm/CaptureSource.h"
#include "platform/mm/WaveIn.h"

// Told, in order, of each buffer handed back (MM_WIM_DATA, lParam the WAVEHDR*) and of each
// change of the input (MM_WIM_LOST, MM_WIM_BACK, MM_WIM_GONE, MM_WIM_FLOWING): on the
// reader thread with the device's mutex held, or on the program's thread inside Stop and
// Reset. It may only pass the news on (post it); it must never call back into the device.
// Nothing is told once Close has been called.
using WaveInNotifier = std::function<void(HWAVEIN, UINT uMsg, LPARAM lParam)>;

// How a lost input is brought back: tried again every reopenPause, given up once reopenFor
// has passed since the loss. How long the program's thread waits for the source: an open
// for openTimeout, a stop for the read-out for stopTimeout, then the reset and the close
// together for closeTimeout; a stop and its teardown so stay within 2 s whatever the sound
// server does. And after how long without frames a capture counts as stalled.
struct WaveInTiming {
    std::chrono::milliseconds reopenPause{500};
    std::chrono::milliseconds reopenFor{10000};
    std::chrono::milliseconds openTimeout{2000};
    std::chrono::milliseconds stopTimeout{1400};
    std::chrono::milliseconds closeTimeout{300};
    std::chrono::milliseconds stallAfter{1000};
};

class WaveInDevice : public std::enable_shared_from_this<WaveInDevice> {
public:
    WaveInDevice(HWAVEIN handle, std::shared_ptr<CaptureSource> source, const WAVEFORMATEX& wfx,
                 WaveInNotifier notify, const WaveInTiming& timing = {});
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    HWAVEIN Handle() const { return handle_; }

    // Starts the reader, which opens the source and waits for Start. On failure
    // *pSystemError gets the source's negative errno, if it gave one; -ETIMEDOUT when the
    // source did not open within the open timeout (the reader closes it once it has).
    MMRESULT Open(int* pSystemError);
    MMRESULT Prepare(WAVEHDR* pwh);
    MMRESULT Unprepare(WAVEHDR* pwh);
    MMRESULT Add(WAVEHDR* pwh);
    MMRESULT Start();
    // Reads out what the source holds, places it, then hands back the partly filled buffer:
    // every frame captured before the call reaches the program. Returns once that is done,
    // or after the stop timeout; what is read out after that is counted as lost.
    MMRESULT Stop();
    // Hands back every queued buffer, once a read-out that outlasted Stop has ended or the
    // close timeout has passed.
    MMRESULT Reset();
    // Refuses while buffers are queued; otherwise tells the reader to halt and close the
    // source and end, and waits for that until the close timeout has passed.
    MMRESULT Close();
    WaveInCounters Counters() const;
    // Capturing, and no frame has come for the stall time since the last ones.
    bool IsStalled() const;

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
        kClosing,    // from any state: the reader halts and closes the source and ends
    };

    // mutex_ held: moves to next if the table allows it from the current state.
    bool Enter(State next);

    // Reader thread: the whole of its life, from opening the source to closing it.
    static void Live(std::shared_ptr<WaveInDevice> self);
    // Whether the source opened and the reader is to go on.
    bool OpenSource();
    void Run();
    // Reader thread, mutex_ not held.
    void Place(const BYTE* pFrames, unsigned long nFrames);
    void ReadOutHeld();
    void CountOverrun(unsigned long nFrames);
    // Once a stall's frames are all in: counts the frames it cost.
    void EndStall();
    void Lose(int error);
    // One try at opening the source again, after a pause; whether it is capturing again.
    bool Reopen();
    // mutex_ held.
    void HandBackHead();
    void Interrupt();
    // Frames short of the time passed since the flow's anchor, which follows the frames
    // whenever they run ahead of it: the server's rhythm and a fast device clock count as 0.
    std::int64_t Deficit(BootClock::time_point now);
    std::int64_t SteadyDeficit() const;
    // When the reset and the close stop waiting for the reader.
    std::chrono::steady_clock::time_point TeardownBy();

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
    int openResult_ = 1;       // of the source's Open: 1 until the reader has it
    bool readerDone_ = false;  // the source is closed and the reader is ending
    std::chrono::steady_clock::time_point teardownBy_{};  // set by Stop, Reset or Close
    // When frames last came (or the capture started): a loss has cost the time since.
    BootClock::time_point framesAt_{};
    BootClock::time_point lostAt_{};  // when the input was found lost
    // The flow of frames against the time passed: its anchor and the frames since it. A
    // stall costs the frames short of the time passed once the reader has read what came
    // after it, less those short while the frames flowed.
    BootClock::time_point flowAt_{};
    std::int64_t flowFrames_ = 0;
    bool flowing_ = false;  // frames have come since the capture (re)started
    bool stallEnding_ = false;
    std::int64_t deficitBeforeStall_ = 0;
    // The least deficit in this second of frames and in the one before [frames].
    BootClock::time_point windowAt_{};
    std::int64_t windowMin_ = 0;
    std::int64_t previousMin_ = 0;
    std::int64_t stopFrames_ = 0;  // placed by the read-out of the stop under way
    WaveInCounters counters_;
};
