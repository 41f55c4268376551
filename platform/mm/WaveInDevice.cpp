// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/WaveInDevice.h"

#include <cerrno>
#include <cstring>
#include <system_error>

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

std::uint64_t FramesIn(BootClock::duration d, DWORD rate) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return us > 0 ? static_cast<std::uint64_t>(us) * rate / 1000000u : 0;
}

}  // namespace

WaveInDevice::WaveInDevice(HWAVEIN handle, std::shared_ptr<CaptureSource> source,
                           const WAVEFORMATEX& wfx, WaveInNotifier notify,
                           const WaveInTiming& timing)
    : handle_(handle),
      source_(std::move(source)),
      wfx_(wfx),
      notify_(std::move(notify)),
      timing_(timing) {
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
        framesAt_ = flowAt_ = windowAt_ = BootClock::now();
        flowFrames_ = windowMin_ = previousMin_ = 0;
        flowing_ = stallEnding_ = false;
        teardownBy_ = {};
    }
    state_ = next;
    stateChanged_.notify_all();
    return true;
}

// A sound server that does not answer would hold the open for ever: the reader opens the
// source, and the open waits for it only so long. A source that opens too late is closed
// by the reader, which then ends.
MMRESULT WaveInDevice::Open(int* pSystemError) {
    try {
        std::thread(&WaveInDevice::Live, shared_from_this()).detach();
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    std::unique_lock lock(mutex_);
    stateChanged_.wait_for(lock, timing_.openTimeout, [this] { return openResult_ != 1; });
    int err = openResult_;
    if (err == 1) {
        Enter(State::kClosing);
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
    std::lock_guard lock(self->mutex_);
    self->readerDone_ = true;
    self->stateChanged_.notify_all();
}

bool WaveInDevice::OpenSource() {
    const int err = source_->Open(wfx_);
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
    }
    Interrupt();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Stop() {
    std::unique_lock lock(mutex_);
    switch (state_) {
        case State::kCapturing: {
            // A stall still going on at the stop has cost the time up to it, less what the
            // read-out may yet bring.
            const auto now = BootClock::now();
            std::int64_t stalled = 0;
            if (stallEnding_) {  // frames came again, and the reader has yet to count it
                stalled = Deficit(now) - deficitBeforeStall_;
                stallEnding_ = false;
            } else if (flowing_ && now - framesAt_ >= timing_.stallAfter) {
                stalled = Deficit(now) - SteadyDeficit();
            }
            stopFrames_ = 0;
            Enter(State::kStopping);
            Interrupt();
            stateChanged_.wait_for(lock, timing_.stopTimeout,
                                   [this] { return state_ != State::kStopping; });
            Enter(State::kStopLate);  // refused once the reader has finished
            if (stalled > stopFrames_)
                counters_.framesStalled += static_cast<std::uint64_t>(stalled - stopFrames_);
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
    teardownBy_ = std::chrono::steady_clock::now() + timing_.closeTimeout;
    Interrupt();
    return MMSYSERR_NOERROR;
}

std::chrono::steady_clock::time_point WaveInDevice::TeardownBy() {
    if (teardownBy_ == std::chrono::steady_clock::time_point{})
        teardownBy_ = std::chrono::steady_clock::now() + timing_.closeTimeout;
    return teardownBy_;
}

MMRESULT WaveInDevice::Reset() {
    {
        std::unique_lock lock(mutex_);
        // The read-out a timed-out Stop left running places nothing, but its count should
        // be final before the program asks for it. One held by the sound server is left to
        // end on its own: what it reads then is dropped.
        stateChanged_.wait_until(lock, TeardownBy(), [this] { return state_ != State::kStopLate; });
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
    stateChanged_.wait_until(lock, TeardownBy(), [this] { return readerDone_; });
    return MMSYSERR_NOERROR;
}

WaveInCounters WaveInDevice::Counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

bool WaveInDevice::IsStalled() const {
    std::lock_guard lock(mutex_);
    return state_ == State::kCapturing && flowing_ &&
           BootClock::now() - framesAt_ >= timing_.stallAfter;
}

std::int64_t WaveInDevice::SteadyDeficit() const {
    return windowMin_ < previousMin_ ? windowMin_ : previousMin_;
}

std::int64_t WaveInDevice::Deficit(BootClock::time_point now) {
    const auto due = static_cast<std::int64_t>(FramesIn(now - flowAt_, wfx_.nSamplesPerSec));
    if (due >= flowFrames_) return due - flowFrames_;
    flowAt_ = now;
    flowFrames_ = 0;
    return 0;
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
// pause, until it runs again or the time for reopening is up.
void WaveInDevice::Run() {
    bool started = false;  // the source is capturing
    for (;;) {
        {
            std::unique_lock lock(mutex_);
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
                        stateChanged_.wait(lock, [&] { return state_ != now; });
                    }
                    continue;
                case State::kStopping:
                    lock.unlock();
                    if (started) ReadOutHeld();
                    lock.lock();
                    Enter(State::kIdle);  // refused only when Close came meanwhile
                    continue;
                case State::kStopLate:  // the read-out that outlasted Stop has ended
                    Enter(State::kIdle);
                    continue;
                case State::kLost:
                    lock.unlock();
                    started = Reopen();
                    continue;
                case State::kCapturing:
                    break;
            }
        }
        if (!started) {
            const int err = source_->Start();
            if (err < 0) {
                Lose(err);
                continue;
            }
            started = true;
        }

        const long n = source_->Read(scratch_.data(), scratchFrames_);
        if (n > 0) {
            Place(scratch_.data(), static_cast<unsigned long>(n));
            continue;
        }
        if (n == 0 || n == -EAGAIN) {
            EndStall();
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

void WaveInDevice::Place(const BYTE* pFrames, unsigned long nFrames) {
    const DWORD align = wfx_.nBlockAlign;
    std::lock_guard lock(mutex_);
    if (state_ == State::kStopLate) {
        // Captured before the stop, but the program has stopped waiting for them.
        counters_.framesCaptured += nFrames;
        counters_.framesLate += nFrames;
        return;
    }
    // Reset while this was read: the capture was abandoned.
    if (state_ != State::kCapturing && state_ != State::kStopping) return;
    counters_.framesCaptured += nFrames;
    const auto now = BootClock::now();
    if (!flowing_) {
        // A stream takes its time to start (PulseAudio's a second or two): time passes from
        // its first frames.
        flowing_ = true;
        flowAt_ = windowAt_ = now;
    } else if (state_ == State::kCapturing && !stallEnding_ &&
               now - framesAt_ >= timing_.stallAfter) {
        // The first frames after a stall: counted once the reader has read all that came.
        stallEnding_ = true;
        deficitBeforeStall_ = SteadyDeficit();
    }
    framesAt_ = now;
    flowFrames_ += static_cast<std::int64_t>(nFrames);
    const std::int64_t deficit = Deficit(now);
    // The least deficit of the last second or two: how far behind the frames come when
    // they flow, which a late trickle as a stall begins does not raise.
    if (now - windowAt_ >= std::chrono::seconds(1)) {
        previousMin_ = windowMin_;
        windowMin_ = deficit;
        windowAt_ = now;
    } else if (deficit < windowMin_) {
        windowMin_ = deficit;
    }
    if (state_ == State::kStopping) stopFrames_ += static_cast<std::int64_t>(nFrames);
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

// Everything the source holds was captured before the stop, and so were the frames still
// on their way to it: they go into the buffers. Once Stop has stopped waiting, the read in
// progress is the last.
void WaveInDevice::ReadOutHeld() {
    const unsigned long limit = wfx_.nSamplesPerSec * kReadOutLimitS;  // [frames]
    unsigned long total = 0;
    const auto waited = [this] {
        std::lock_guard lock(mutex_);
        return state_ == State::kStopping;
    };
    for (int pass = 0; pass < 2 && waited(); ++pass) {
        if (pass == 1) source_->WaitForInFlight();
        while (total < limit && waited()) {
            const long n = source_->ReadHeld(scratch_.data(), scratchFrames_);
            if (n == -EPIPE) CountOverrun(source_->OverrunFrames());
            if (n <= 0) break;
            Place(scratch_.data(), static_cast<unsigned long>(n));
            total += static_cast<unsigned long>(n);
        }
    }
}

void WaveInDevice::CountOverrun(unsigned long nFrames) {
    std::lock_guard lock(mutex_);
    ++counters_.overruns;
    counters_.framesOverrun += nFrames;
    flowFrames_ += static_cast<std::int64_t>(nFrames);  // counted here, not again as a stall
}

// The frames short of the time passed, against those short before the stall, are what it
// cost; a server that filled the stall with silence has left nothing short.
void WaveInDevice::EndStall() {
    std::lock_guard lock(mutex_);
    if (!stallEnding_) return;
    stallEnding_ = false;
    if (state_ != State::kCapturing) return;
    const std::int64_t lost = Deficit(BootClock::now()) - deficitBeforeStall_;
    flowAt_ = windowAt_ = BootClock::now();
    flowFrames_ = windowMin_ = previousMin_ = 0;
    if (lost <= 0) return;
    counters_.framesStalled += static_cast<std::uint64_t>(lost);
    if (notify_) notify_(handle_, MM_WIM_FLOWING, 0);
}

void WaveInDevice::Lose(int error) {
    {
        std::lock_guard lock(mutex_);
        // A stop or reset came first: the capture has ended anyway.
        if (state_ != State::kCapturing) return;
        ++counters_.failures;
        lostAt_ = BootClock::now();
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
        err = source_->Start();
        if (err < 0) source_->Close();
    }

    std::lock_guard lock(mutex_);
    const auto now = BootClock::now();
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
