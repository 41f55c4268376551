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
// Nothing the program's thread does waits on the source for more than a set time, each
// counted from its own call: the reader opens, halts and closes it, and an open, a stop, a
// reset or a close that outlasts its time returns and leaves the rest to the reader, which
// holds the device alive until it ends. At most one reader is left behind so: while one
// is, an open waits for it within its own time and then gives up.
//
// Each Start begins a capture of its own (a number taken as it starts): what the reader
// read for an earlier one, a read-out that ends late or its move to idle, never reaches a
// later one.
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
#include "platform/mm/FrameLedger.h"
#include "platform/mm/WaveIn.h"

// Told, in order, of each buffer handed back (MM_WIM_DATA, lParam the WAVEHDR*) and of each
// change of the input (MM_WIM_LOST, MM_WIM_BACK, MM_WIM_GONE, MM_WIM_FLOWING): on the
// reader thread with the device's mutex held, or on the program's thread inside Stop and
// Reset. It may only pass the news on (post it); it must never call back into the device.
// Nothing is told once Close has been called.
using WaveInNotifier = std::function<void(HWAVEIN, UINT uMsg, LPARAM lParam)>;

// How a lost input is brought back: tried again every reopenPause, given up once reopenFor
// has passed since the loss. How long the program's thread waits for the source, each from
// its own call: an open for openTimeout, a stop for the read-out for stopTimeout, a reset
// for a late read-out and a close for the reader's end for closeTimeout each; a stop and
// its teardown so stay within 2 s whatever the sound server does. And after how long
// without frames a capture counts as stalled (the meters show no input).
struct WaveInTiming {
    std::chrono::milliseconds reopenPause{500};
    std::chrono::milliseconds reopenFor{10000};
    std::chrono::milliseconds openTimeout{2000};
    std::chrono::milliseconds stopTimeout{1400};
    std::chrono::milliseconds closeTimeout{300};
    std::chrono::milliseconds stallAfter{1000};
};

// Starts a reader thread running body, or throws; tests put one in place that fails.
using WaveInThreadStarter = std::function<void(std::function<void()> body)>;

class WaveInDevice : public std::enable_shared_from_this<WaveInDevice> {
public:
    WaveInDevice(HWAVEIN handle, std::shared_ptr<CaptureSource> source, const WAVEFORMATEX& wfx,
                 WaveInNotifier notify, const WaveInTiming& timing = {},
                 WaveInThreadStarter startThread = {});
    ~WaveInDevice();
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;

    HWAVEIN Handle() const { return handle_; }

    // Starts the reader, which opens the source and waits for Start. On failure
    // *pSystemError gets the source's negative errno, if it gave one; -ETIMEDOUT when the
    // source did not open within the open timeout (the reader closes it once it has), or a
    // reader left behind earlier did not end within it; -EAGAIN when no thread could be made.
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
    // close timeout has passed since the call. What is read after it is counted as late.
    MMRESULT Reset();
    // Refuses while buffers are queued; otherwise tells the reader to halt and close the
    // source and end, and waits for that for the close timeout from the call.
    MMRESULT Close();
    WaveInCounters Counters() const;
    // Capturing, and no frame has come for the stall time since the last ones.
    bool IsStalled() const;

    // Waits until every reader thread of every device has ended, or `bound` has passed:
    // whether they all have. A reader still in the sound server's library must not see that
    // library torn down at the end of the program.
    static bool WaitForReaders(std::chrono::milliseconds bound);

private:
    // Each state, and what moves it (Enter holds the whole table):
    enum class State {
        kIdle,       // not capturing. Start -> kCapturing, with a capture number of its own
        kCapturing,  // Stop -> kStopping; Reset -> kIdle; a failure for good -> kLost
        kStopping,   // the reader reads out the source -> kIdle; Stop's timeout -> kStopLate
        kStopLate,   // Stop has returned, the read-out goes on, its frames counted as late;
                     // ended by the reader, or by Reset once its wait is up -> kIdle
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
    // Reader thread, mutex_ not held. capture: the capture the frames were read for.
    void Place(std::uint64_t capture, const BYTE* pFrames, unsigned long nFrames);
    // The stop's read-out: every frame the source had captured by the press, then the
    // stop's reckoning of what the stream lacked.
    void ReadOutHeld(std::uint64_t capture);
    void CountOverrun(unsigned long nFrames);
    // The reader has read all there was at `at`, the source then holding `delay` frames:
    // the ledger's reading, and the loss it shows told.
    void Settle(std::uint64_t capture, BootClock::time_point at, long delay);
    // The source's delay, and the time it stands for; a delay whose call took too long to
    // say when it held is none (-EAGAIN).
    long ReadDelay(BootClock::time_point* pAt);
    // Reader thread, after Open: the ledger's tolerances and buffer from the stream.
    void TakeStreamParams();
    void Lose(int error);
    // One try at opening the source again, after a pause; whether it is capturing again.
    bool Reopen();
    // mutex_ held.
    void HandBackHead();
    void Interrupt();
    // The reader will not end within the program's wait: an open waits for it first.
    void LeaveBehind();

    const HWAVEIN handle_;
    const std::shared_ptr<CaptureSource> source_;
    const WAVEFORMATEX wfx_;
    const WaveInNotifier notify_;
    const WaveInTiming timing_;
    const WaveInThreadStarter startThread_;
    std::vector<BYTE> scratch_;  // reader thread only
    unsigned long scratchFrames_;

    // Guards the queue, the queued buffers, the state, the times and the counters. Lock
    // order: mutex_, then whatever the notifier takes (the window table's, then Qt's post
    // queue), then the source's own; nothing is taken before mutex_.
    mutable std::mutex mutex_;
    std::condition_variable stateChanged_;
    std::deque<WAVEHDR*> queue_;
    State state_ = State::kIdle;
    int openResult_ = 1;         // of the source's Open: 1 until the reader has it
    bool readerDone_ = false;    // the source is closed and the reader is ending
    bool leftBehind_ = false;    // an open or a close stopped waiting for the reader
    std::uint64_t capture_ = 0;  // the number of the latest capture, taken by Start
    // When frames last came (or the capture started): a loss has cost the time since.
    BootClock::time_point framesAt_{};
    BootClock::time_point lostAt_{};  // when the input was found lost
    // The frames of the stream against the clock; restarted with each stream.
    FrameLedger ledger_;
    BootClock::duration period_{};     // the source's
    std::uint64_t bufferFrames_ = 0;   // the source's buffer
    BootClock::time_point pressAt_{};  // of the latest Stop
    bool reckoned_ = false;            // the latest Stop's reckoning is counted
    WaveInCounters counters_;
};
