#include "platform/mm/WaveInDevice.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

// The reader's scratch buffer [ms of audio]: what one Read may bring.
constexpr unsigned kScratchMs = 100;
// After a failure the device is tried again this often [ms].
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// A source that cannot be read out within this long is stopped as it stands.
constexpr auto kStopTimeout = std::chrono::milliseconds(1000);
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

}  // namespace

WaveInDevice::WaveInDevice(HWAVEIN handle, std::shared_ptr<CaptureSource> source,
                           const WAVEFORMATEX& wfx, WaveInNotifier notify)
    : handle_(handle), source_(std::move(source)), wfx_(wfx), notify_(std::move(notify)) {
    scratchFrames_ = wfx_.nSamplesPerSec * kScratchMs / 1000;
    if (scratchFrames_ < 64) scratchFrames_ = 64;
    scratch_.resize(static_cast<std::size_t>(scratchFrames_) * wfx_.nBlockAlign);
}

WaveInDevice::~WaveInDevice() {
    if (reader_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        Interrupt();
        reader_.join();
        source_->Close();
    }
}

MMRESULT WaveInDevice::Open(int* pSystemError) {
    const int err = source_->Open(wfx_);
    if (err < 0) {
        *pSystemError = err;
        return FromErrno(err);
    }
    try {
        reader_ = std::thread(&WaveInDevice::Run, this);
    } catch (const std::system_error&) {
        source_->Close();
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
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
        capturing_ = true;
    }
    Interrupt();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Stop() {
    std::unique_lock lock(mutex_);
    if (capturing_ && reader_.joinable()) {
        stopping_ = true;
        Interrupt();
        stateChanged_.wait_for(lock, kStopTimeout, [this] { return !stopping_; });
        stopping_ = false;
    }
    capturing_ = false;
    if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0) HandBackHead();
    Interrupt();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Reset() {
    {
        std::lock_guard lock(mutex_);
        capturing_ = false;
        while (!queue_.empty()) HandBackHead();
    }
    Interrupt();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::Close() {
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) return WAVERR_STILLPLAYING;
        capturing_ = false;
        closing_ = true;
    }
    Interrupt();
    reader_.join();
    source_->Close();
    return MMSYSERR_NOERROR;
}

WaveInCounters WaveInDevice::Counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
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
    if (notify_) notify_(handle_, pwh);
}

// The loop of a capture reader after alsa-utils' aplay: wait when nothing is ready,
// recover an overrun or a suspend and go on.
void WaveInDevice::Run() {
    bool started = false;  // the source is capturing
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            stateChanged_.wait(lock, [&] { return closing_ || capturing_ || started; });
            if (closing_) break;
            if (stopping_) {
                lock.unlock();
                if (started) ReadOutHeld();
                lock.lock();
                capturing_ = false;
                stopping_ = false;
                stateChanged_.notify_all();
                continue;
            }
            if (!capturing_) {
                lock.unlock();
                source_->Halt();
                started = false;
                continue;
            }
        }
        if (!started) {
            const int err = source_->Start();
            if (err < 0) {
                Failed();
                PauseAfterFailure();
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
            source_->Wait();
            continue;
        }
        const unsigned long lost = n == -EPIPE ? source_->OverrunFrames() : 0;
        if ((n == -EPIPE || n == -ESTRPIPE) && source_->Recover(static_cast<int>(n)) == 0) {
            // Audio lost in a gap the capture came back from; a device that cannot come
            // back (its server gone) is a failure instead.
            std::lock_guard lock(mutex_);
            if (n == -EPIPE) {
                ++counters_.overruns;
                counters_.framesOverrun += lost;
            }
            continue;
        }

        Failed();
        if (source_->Recover(static_cast<int>(n)) < 0) {
            started = false;
            PauseAfterFailure();
        }
    }
    if (started) source_->Halt();
}

void WaveInDevice::Place(const BYTE* pFrames, unsigned long nFrames) {
    const DWORD align = wfx_.nBlockAlign;
    std::lock_guard lock(mutex_);
    if (!capturing_) return;  // stopped while this was read: the capture had ended
    counters_.framesCaptured += nFrames;
    failing_ = false;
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
// on their way to it: they go into the buffers.
void WaveInDevice::ReadOutHeld() {
    const unsigned long limit = wfx_.nSamplesPerSec * kReadOutLimitS;  // [frames]
    unsigned long total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) source_->WaitForInFlight();
        while (total < limit) {
            const long n = source_->ReadHeld(scratch_.data(), scratchFrames_);
            if (n <= 0) break;
            Place(scratch_.data(), static_cast<unsigned long>(n));
            total += static_cast<unsigned long>(n);
        }
    }
}

void WaveInDevice::Failed() {
    std::lock_guard lock(mutex_);
    ++counters_.failures;
    if (failing_ || !capturing_) return;
    failing_ = true;
    // What was captured before the failure reaches the program now, not at the next stop.
    if (!queue_.empty()) HandBackHead();
}

void WaveInDevice::PauseAfterFailure() {
    std::unique_lock lock(mutex_);
    stateChanged_.wait_for(lock, kRetryPause,
                           [this] { return closing_ || stopping_ || !capturing_; });
}
