// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/WaveInDevice.h"

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// The reader's scratch buffer [ms of audio]: what one Read may bring.
constexpr unsigned kScratchMs = 100;
// At a stop, at most this much is read out [s of audio]: a source still running cannot
// hold the stop for ever.
constexpr unsigned kReadOutLimitS = 2;

MMRESULT FromErrno(int error) {
    switch (error) {
        case -EBUSY:
            return MMSYSERR_ALLOCATED;
        case -ENOENT:
        case -ENODEV:
        case -ENXIO:
            return MMSYSERR_BADDEVICEID;
        case -EINVAL:
            return WAVERR_BADFORMAT;
        case -ENOMEM:
            return MMSYSERR_NOMEM;
        default:
            return MMSYSERR_ERROR;
    }
}

// The period assumed of a source that does not tell its own [ms].
constexpr unsigned kAssumedPeriodMs = 125;
// The tolerance of the frames read: a period and this margin, and never less than
// kLeastToleranceMs [ms]. Without a position they lag the clock by up to a period more than
// usual: PulseAudio hands over whole fragments and, on a busy machine, keeps most of one
// back for seconds (85 ms of a 125 ms fragment seen), which is no loss; PipeWire through the
// pulse plugin hands them over on its quantum's beat.
constexpr unsigned kToleranceMarginMs = 10;
constexpr unsigned kLeastToleranceMs = 40;
// The tolerance of the capture position [ms]: the servers' own positions keep within a
// millisecond or two of the clock (PipeWire's plugin carries its last cycle on to the call).
constexpr unsigned kPositionToleranceMs = 15;
// A delay whose call takes longer than this says too little of when it held [us]: half of
// it is the most the position can be off by, well inside its tolerance.
constexpr long kDelayCallUs = 5000;
// The buffer assumed of a source that does not tell its own [ms]: the ALSA source's.
constexpr unsigned kAssumedBufferMs = 500;

std::uint64_t FramesIn(BootClock::duration d, DWORD rate) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return us > 0 ? static_cast<std::uint64_t>(us) * rate / 1000000u : 0;
}

BootClock::duration PeriodOf(unsigned long periodFrames, DWORD rate) {
    return periodFrames > 0 && rate > 0
               ? std::chrono::microseconds(std::uint64_t{periodFrames} * 1000000u / rate)
               : std::chrono::microseconds(kAssumedPeriodMs * 1000u);
}

BootClock::duration ToleranceFor(BootClock::duration period) {
    const BootClock::duration tolerance = period + std::chrono::milliseconds(kToleranceMarginMs);
    const BootClock::duration least = std::chrono::milliseconds(kLeastToleranceMs);
    return tolerance > least ? tolerance : least;
}

// Every reader thread there is, and those of them left behind by an open or a close that
// stopped waiting for them. Taken after a device's mutex, never before.
class Readers {
public:
    void Started() {
        std::lock_guard lock(mutex_);
        ++live_;
    }
    void Ended() {
        std::lock_guard lock(mutex_);
        --live_;
        changed_.notify_all();
    }
    void LeftBehind() {
        std::lock_guard lock(mutex_);
        ++behind_;
    }
    void CaughtUp() {
        std::lock_guard lock(mutex_);
        --behind_;
        changed_.notify_all();
    }
    bool WaitForNoneBehind(std::chrono::steady_clock::time_point by) {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, by, [this] { return behind_ == 0; });
    }
    bool WaitForNoneLive(std::chrono::steady_clock::time_point by) {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, by, [this] { return live_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int live_ = 0;
    int behind_ = 0;
};

// Never destroyed: a reader left behind may end after the program's own statics are gone.
Readers& AllReaders() {
    static auto* readers = new Readers;
    return *readers;
}

void StartThread(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

}  // namespace

bool WaveInDevice::WaitForReaders(std::chrono::milliseconds bound) {
    return AllReaders().WaitForNoneLive(std::chrono::steady_clock::now() + bound);
}

WaveInDevice::WaveInDevice(HWAVEIN handle, std::shared_ptr<CaptureSource> source,
                           const WAVEFORMATEX& wfx, WaveInNotifier notify,
                           const WaveInTiming& timing, WaveInThreadStarter startThread)
    : handle_(handle),
      source_(std::move(source)),
      wfx_(wfx),
      notify_(std::move(notify)),
      timing_(timing),
      startThread_(startThread ? std::move(startThread) : WaveInThreadStarter(StartThread)),
      ledger_(wfx.nSamplesPerSec) {
    scratchFrames_ = wfx_.nSamplesPerSec * kScratchMs / 1000;
    if (scratchFrames_ < 64) scratchFrames_ = 64;
    scratch_.resize(static_cast<std::size_t>(scratchFrames_) * wfx_.nBlockAlign);
}

// The reader holds the device until it has closed the source, so nothing is left to end.
WaveInDevice::~WaveInDevice() = default;

// The one place where the state moves; a move the table does not list is refused, so a
// late reader (a reopen that ends after a Stop) cannot undo what the program did.
bool WaveInDevice::Enter(State next) {
    bool allowed = false;
    switch (state_) {
        case State::kIdle:
            allowed = next == State::kCapturing;
            break;
        case State::kCapturing:
            allowed = next == State::kStopping || next == State::kIdle || next == State::kLost;
            break;
        case State::kStopping:
            allowed = next == State::kIdle || next == State::kStopLate;
            break;
        case State::kStopLate:
            allowed = next == State::kIdle;
            break;
        case State::kLost:
            allowed = next == State::kCapturing || next == State::kGivenUp || next == State::kIdle;
            break;
        case State::kGivenUp:
            allowed = next == State::kIdle;
            break;
        case State::kClosing:
            break;
    }
    if (next == State::kClosing) allowed = true;
    if (!allowed) return false;
    if (next == State::kCapturing) {
        framesAt_ = source_->Now();
        ledger_.Restart(period_, ToleranceFor(period_),
                        std::chrono::milliseconds(kPositionToleranceMs), bufferFrames_);
    }
    state_ = next;
    stateChanged_.notify_all();
    return true;
}

// A sound server that does not answer would hold the open for ever: the reader opens the
// source, and the open waits for it only so long. A source that opens too late is closed
// by the reader, which then ends.
MMRESULT WaveInDevice::Open(int* pSystemError) {
    const auto by = std::chrono::steady_clock::now() + timing_.openTimeout;
    // One reader left in a server that does not answer is enough: this one would stay too.
    if (!AllReaders().WaitForNoneBehind(by)) {
        *pSystemError = -ETIMEDOUT;
        return MMSYSERR_ERROR;
    }
    AllReaders().Started();
    try {
        startThread_([self = shared_from_this()]() mutable { Live(std::move(self)); });
    } catch (...) {  // std::system_error, std::bad_alloc: no thread, no input
        AllReaders().Ended();
        *pSystemError = -EAGAIN;
        return MMSYSERR_NOMEM;
    }
    std::unique_lock lock(mutex_);
    stateChanged_.wait_until(lock, by, [this] { return openResult_ != 1; });
    int err = openResult_;
    if (err == 1) {
        Enter(State::kClosing);
        LeaveBehind();
        err = -ETIMEDOUT;
    }
    if (err < 0) {
        *pSystemError = err;
        return err == -ETIMEDOUT ? MMSYSERR_ERROR : FromErrno(err);
    }
    return MMSYSERR_NOERROR;
}

void WaveInDevice::Live(std::shared_ptr<WaveInDevice> self) {
    if (self->OpenSource()) {
        self->Run();
        self->source_->Close();
    }
    {
        std::lock_guard lock(self->mutex_);
        self->readerDone_ = true;
        if (self->leftBehind_) AllReaders().CaughtUp();
        self->stateChanged_.notify_all();
    }
    self.reset();  // the last owner, once closed: the source goes with the device
    AllReaders().Ended();
}

void WaveInDevice::LeaveBehind() {
    if (readerDone_ || leftBehind_) return;
    leftBehind_ = true;
    AllReaders().LeftBehind();
}

void WaveInDevice::TakeStreamParams() {
    const unsigned long period = source_->PeriodFrames();
    const unsigned long buffer = source_->BufferFrames();
    std::lock_guard lock(mutex_);
    period_ = PeriodOf(period, wfx_.nSamplesPerSec);
    bufferFrames_ =
        buffer > 0 ? buffer : std::uint64_t{wfx_.nSamplesPerSec} * kAssumedBufferMs / 1000;
}

bool WaveInDevice::OpenSource() {
    const int err = source_->Open(wfx_);
    if (err == 0) TakeStreamParams();
    {
        std::lock_guard lock(mutex_);
        openResult_ = err < 0 ? err : 0;
        stateChanged_.notify_all();
        if (err < 0) return false;
        if (state_ != State::kClosing) return true;
    }
    source_->Close();  // the open had stopped waiting: nobody will use it
    return false;
}

MMRESULT WaveInDevice::Prepare(WAVEHDR* pwh) {
    std::lock_guard lock(mutex_);
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Unprepare(WAVEHDR* pwh) {
    std::lock_guard lock(mutex_);
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Add(WAVEHDR* pwh) {
    std::lock_guard lock(mutex_);
    if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // A buffer that cannot hold a frame would come straight back, again and again.
    if (pwh->lpData == nullptr || pwh->dwBufferLength < wfx_.nBlockAlign)
        return MMSYSERR_INVALPARAM;
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    pwh->dwBytesRecorded = 0;
    queue_.push_back(pwh);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Start() {
    {
        std::lock_guard lock(mutex_);
        // Already capturing, or lost and being brought back: nothing to start.
        if (state_ == State::kCapturing || state_ == State::kLost) return MMSYSERR_NOERROR;
        if (!Enter(State::kCapturing)) return MMSYSERR_ERROR;
        ++capture_;
    }
    Interrupt();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Stop() {
    std::unique_lock lock(mutex_);
    switch (state_) {
        case State::kCapturing: {
            ledger_.Press(source_->Now());
            reckoned_ = false;
            Enter(State::kStopping);
            Interrupt();
            stateChanged_.wait_for(lock, timing_.stopTimeout,
                                   [this] { return state_ != State::kStopping; });
            // Refused once the reader has finished, with its reckoning; what it reads later
            // is counted as late, and what the stream lacked at the press is counted now.
            if (Enter(State::kStopLate) && !reckoned_) {
                counters_.framesStalled += ledger_.Reckon();
                reckoned_ = true;
            }
            break;
        }
        case State::kLost:
        case State::kGivenUp:
            Enter(State::kIdle);  // nothing to read out: the source is closed
            break;
        default:
            break;
    }
    if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0) HandBackHead();
    Interrupt();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Reset() {
    {
        std::unique_lock lock(mutex_);
        // The read-out a timed-out Stop left running places nothing, but its count should
        // be final before the program asks for it. One held by the sound server is left to
        // end on its own: what it reads then is counted as late, and goes nowhere.
        stateChanged_.wait_for(lock, timing_.closeTimeout,
                               [this] { return state_ != State::kStopLate; });
        Enter(State::kIdle);
        while (!queue_.empty()) HandBackHead();
    }
    Interrupt();
    return MMSYSERR_NOERROR;
}

// The reader halts and closes the source (both of which can wait on the sound server) and
// ends; what outlasts the wait finishes behind it.
MMRESULT WaveInDevice::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) return WAVERR_STILLPLAYING;
        Enter(State::kClosing);
    }
    Interrupt();
    std::unique_lock lock(mutex_);
    if (!stateChanged_.wait_for(lock, timing_.closeTimeout, [this] { return readerDone_; }))
        LeaveBehind();
    return MMSYSERR_NOERROR;
}

WaveInCounters WaveInDevice::Counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

bool WaveInDevice::IsStalled() const {
    std::lock_guard lock(mutex_);
    return state_ == State::kCapturing && ledger_.Flowing() &&
           source_->Now() - framesAt_ >= timing_.stallAfter;
}

void WaveInDevice::Interrupt() {
    stateChanged_.notify_all();
    source_->Wake();
}

void WaveInDevice::HandBackHead() {
    WAVEHDR* pwh = queue_.front();
    queue_.pop_front();
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    ++counters_.buffersDone;
    // Notifying under the lock keeps the news in the order the buffers came back.
    if (notify_) notify_(handle_, MM_WIM_DATA, reinterpret_cast<LPARAM>(pwh));
}

// The capture reader's loop: wait when nothing is ready, recover an overrun or a suspend
// and go on. A start or a read that fails otherwise, or whose recovery fails, loses the
// input: the source is closed, and opened and started afresh in the same format after each
// pause, until it runs again or the time for reopening is up. The source is started for
// one capture: a later one halts it first, so that nothing of the earlier one is left in it.
void WaveInDevice::Run() {
    bool started = false;          // the source is capturing
    std::uint64_t startedFor = 0;  // for this capture
    bool fresh = false;            // frames have been read since the ledger's last reading
    for (;;) {
        std::uint64_t capture = 0;
        {
            std::unique_lock lock(mutex_);
            capture = capture_;
            switch (state_) {
                case State::kClosing:
                    lock.unlock();
                    if (started) source_->Halt();
                    return;
                case State::kIdle:
                case State::kGivenUp:
                    if (started) {
                        lock.unlock();
                        source_->Halt();
                        started = false;
                    } else {
                        const State now = state_;
                        stateChanged_.wait(lock,
                                           [&] { return state_ != now || capture_ != capture; });
                    }
                    continue;
                case State::kStopping:
                    lock.unlock();
                    if (started) ReadOutHeld(capture);
                    lock.lock();
                    // Only the stop of this capture; a later one, or a Close, stands.
                    if (capture_ == capture &&
                        (state_ == State::kStopping || state_ == State::kStopLate))
                        Enter(State::kIdle);
                    continue;
                case State::kStopLate:  // the read-out that outlasted Stop has ended
                    Enter(State::kIdle);
                    continue;
                case State::kLost:
                    lock.unlock();
                    started = Reopen();
                    startedFor = capture;
                    continue;
                case State::kCapturing:
                    break;
            }
        }
        if (started && startedFor != capture) {
            source_->Halt();  // what it still holds is the earlier capture's
            started = false;
        }
        if (!started) {
            const int err = source_->Start();
            if (err < 0) {
                Lose(err);
                continue;
            }
            started = true;
            startedFor = capture;
        }

        const long n = source_->Read(scratch_.data(), scratchFrames_);
        if (n > 0) {
            Place(capture, scratch_.data(), static_cast<unsigned long>(n));
            fresh = true;
            continue;
        }
        if (n == 0 || n == -EAGAIN) {
            // Read up to now: the position is worth taking once frames have come.
            if (fresh) {
                BootClock::time_point at;
                const long delay = ReadDelay(&at);
                Settle(capture, at, delay);
                fresh = false;
            }
            source_->Wait();
            continue;
        }
        int err = static_cast<int>(n);
        if (n == -EPIPE || n == -ESTRPIPE) {
            // The frames an overrun cost are lost whether or not the capture comes back.
            if (n == -EPIPE) CountOverrun(source_->OverrunFrames());
            err = source_->Recover(static_cast<int>(n));
            if (err == 0) continue;
        }
        Lose(err);
        started = false;
    }
}

void WaveInDevice::Place(std::uint64_t capture, const BYTE* pFrames, unsigned long nFrames) {
    const DWORD align = wfx_.nBlockAlign;
    std::lock_guard lock(mutex_);
    counters_.framesCaptured += nFrames;
    if (capture != capture_ || (state_ != State::kCapturing && state_ != State::kStopping)) {
        // Captured, but the program has stopped waiting for them (a stop that timed out, a
        // reset), or for the capture they belong to.
        counters_.framesLate += nFrames;
        return;
    }
    framesAt_ = source_->Now();
    ledger_.Add(nFrames, framesAt_);
    while (nFrames > 0) {
        if (queue_.empty()) {
            counters_.framesDropped += nFrames;
            return;
        }
        WAVEHDR* pwh = queue_.front();
        const DWORD room = (pwh->dwBufferLength - pwh->dwBytesRecorded) / align;  // [frames]
        const DWORD n = room < nFrames ? room : static_cast<DWORD>(nFrames);
        std::memcpy(pwh->lpData + pwh->dwBytesRecorded, pFrames, std::size_t{n} * align);
        pwh->dwBytesRecorded += n * align;
        pFrames += std::size_t{n} * align;
        nFrames -= n;
        if (pwh->dwBufferLength - pwh->dwBytesRecorded < align) HandBackHead();
    }
}

// Every frame the source had captured by the press goes into the buffers: what it holds, and
// what is still on its way (a sound server hands it over a period or a quantum at a time).
// The read-out goes on while frames come, until it has them all or the bound is reached;
// once Stop has stopped waiting, the read in progress is the last. Then the reckoning.
void WaveInDevice::ReadOutHeld(std::uint64_t capture) {
    const unsigned long limit = wfx_.nSamplesPerSec * kReadOutLimitS;  // [frames]
    const auto waited = [this, capture] {
        std::lock_guard lock(mutex_);
        return state_ == State::kStopping && capture_ == capture;
    };
    BootClock::time_point at;
    const long delay = ReadDelay(&at);
    std::uint64_t outstanding = 0;  // [frames] captured by the press and not yet read
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::kStopping || capture_ != capture) return;
        outstanding = ledger_.Outstanding(at, delay);
    }
    unsigned long total = 0;
    for (bool waitedForMore = false; total < limit && waited();) {
        const long n = source_->ReadHeld(scratch_.data(), scratchFrames_);
        if (n == -EPIPE) CountOverrun(source_->OverrunFrames());
        if (n > 0) {
            Place(capture, scratch_.data(), static_cast<unsigned long>(n));
            total += static_cast<unsigned long>(n);
            waitedForMore = false;
            continue;
        }
        // All there is now. Nothing more after a wait: the source has no more on its way.
        if (n < 0 || total >= outstanding || waitedForMore) break;
        source_->WaitForInFlight();
        waitedForMore = true;
    }
    std::lock_guard lock(mutex_);
    if (state_ == State::kStopping && capture_ == capture && !reckoned_) {
        counters_.framesStalled += ledger_.Reckon();
        reckoned_ = true;
    }
}

void WaveInDevice::CountOverrun(unsigned long nFrames) {
    std::lock_guard lock(mutex_);
    ++counters_.overruns;
    counters_.framesOverrun += nFrames;
    ledger_.Credit(nFrames);  // counted here, not again as a gap
}

long WaveInDevice::ReadDelay(BootClock::time_point* pAt) {
    const auto before = source_->Now();
    const long delay = source_->Delay();
    const auto after = source_->Now();
    *pAt = before + (after - before) / 2;
    return after - before > std::chrono::microseconds(kDelayCallUs) ? -EAGAIN : delay;
}

// A server that filled a gap with silence, or handed over late what it held, has left
// nothing short; what is short beyond the stream's rhythm was never captured.
void WaveInDevice::Settle(std::uint64_t capture, BootClock::time_point at, long delay) {
    std::lock_guard lock(mutex_);
    if (state_ != State::kCapturing || capture != capture_) return;
    const std::uint64_t lost = ledger_.Settle(at, delay);
    if (lost == 0) return;
    counters_.framesStalled += lost;
    if (notify_) notify_(handle_, MM_WIM_FLOWING, 0);
}

void WaveInDevice::Lose(int error) {
    {
        std::lock_guard lock(mutex_);
        // A stop or reset came first: the capture has ended anyway.
        if (state_ != State::kCapturing) return;
        ++counters_.failures;
        lostAt_ = source_->Now();
        // What was captured before the loss reaches the program first, then the news.
        if (!queue_.empty()) HandBackHead();
        if (notify_) notify_(handle_, MM_WIM_LOST, error);
        Enter(State::kLost);
    }
    source_->Close();
}

bool WaveInDevice::Reopen() {
    {
        std::unique_lock lock(mutex_);
        stateChanged_.wait_for(lock, timing_.reopenPause,
                               [this] { return state_ != State::kLost; });
        if (state_ != State::kLost) return false;
    }
    int err = source_->Open(wfx_);
    if (err == 0) {
        TakeStreamParams();  // the new stream's own, for the ledger it restarts
        err = source_->Start();
        if (err < 0) source_->Close();
    }

    std::lock_guard lock(mutex_);
    const auto now = source_->Now();
    if (err < 0) {
        if (now - lostAt_ >= timing_.reopenFor && state_ == State::kLost) {
            if (notify_) notify_(handle_, MM_WIM_GONE, err);
            Enter(State::kGivenUp);
        }
        return false;
    }
    // Stopped meanwhile: the source is open and started, and is halted as when idle.
    if (state_ != State::kLost) return true;
    counters_.framesInputLost += FramesIn(now - framesAt_, wfx_.nSamplesPerSec);
    if (notify_) notify_(handle_, MM_WIM_BACK, 0);
    Enter(State::kCapturing);
    return true;
}
