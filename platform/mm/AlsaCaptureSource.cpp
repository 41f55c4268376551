// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/AlsaCaptureSource.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// ALSA's own buffer [us]: as long as one of the program's buffers, so that a reader held up
// briefly loses nothing.
constexpr unsigned kLatencyUs = 500000;
// ALSA's period [us]: how much audio arrives at a time. The reader, the plugin's thread and
// the sound server each wake once a period, so the longer it is the less the capture costs
// (at 25 ms the recorder costs 2.3-2.8 times what it costs at 125 ms, docs/performance.md).
// Where the source says its capture position, losses are held against that, which no period
// blurs, and a stop waits for the frames captured by it: 125 ms. The pulse plugin gives no
// position to go by (below), so there the frames read must tell a gap from the way the
// server hands them over, whose unevenness is a period: PulseAudio keeps most of a 125 ms
// fragment back for seconds on a busy machine, and a 0.1 s suspension costs 110-160 ms.
constexpr unsigned kPeriodUs = 125000;
constexpr unsigned kPulsePeriodUs = 25000;
// A poll that never fires (a plugin's fault) is retried after this long [ms].
constexpr int kPollTimeoutMs = 500;
// While a suspended device cannot resume yet, try again this often [ms], this many times.
constexpr int kResumeRetryMs = 100;
constexpr int kResumeRetries = 20;

// The pulse plugin (PulseAudio, and PipeWire through its pulse server) says its server's
// latency as the delay, and for a monitor source (what a sink plays) that comes out
// negative a second or so into the stream, which the plugin says as 0; before then it is
// the server's first guesses. Measured on both servers; with a card's own source the same
// plugin's delay holds, but nothing tells the two apart. The plugin names itself only in
// its dump.
bool IsPulsePlugin(snd_pcm_t* pcm) {
    snd_output_t* out = nullptr;
    if (snd_output_buffer_open(&out) < 0) return false;
    char* text = nullptr;
    const bool pulse = snd_pcm_dump(pcm, out) == 0 && snd_output_buffer_string(out, &text) > 0 &&
                       std::strstr(text, "PulseAudio") != nullptr;
    snd_output_close(out);
    return pulse;
}

// The exact format, ALSA's conversion allowed, a buffer of kLatencyUs in periods of
// `periodUs` (the nearest the device offers); the reader is woken once a period is in.
int SetParams(snd_pcm_t* pcm, snd_pcm_format_t format, unsigned channels, unsigned rate,
              unsigned periodUs) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = snd_pcm_hw_params_set_format(pcm, hw, format);
    if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw, channels);
    if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0);
    unsigned bufferUs = kLatencyUs;
    if (err >= 0) err = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
    if (err >= 0) err = snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
    if (err >= 0) err = snd_pcm_hw_params(pcm, hw);
    if (err < 0) return err;

    snd_pcm_uframes_t period = 0;
    err = snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    if (err < 0) return err;
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    err = snd_pcm_sw_params_current(pcm, sw);
    if (err >= 0) err = snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    if (err >= 0) err = snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    if (err >= 0) err = snd_pcm_sw_params(pcm, sw);
    return err;
}

}  // namespace

// Made here, before any other thread can know of the source, and kept until the end: Wake
// may come from another thread while the reader opens, closes and opens the PCM again.
AlsaCaptureSource::AlsaCaptureSource()
    : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), wakeError_(wakeFd_ < 0 ? -errno : 0) {}

AlsaCaptureSource::~AlsaCaptureSource() {
    Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

int AlsaCaptureSource::Open(const WAVEFORMATEX& wfx) {
    Close();
    const snd_pcm_format_t format = wfx.wBitsPerSample == 8    ? SND_PCM_FORMAT_U8
                                    : wfx.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE
                                                               : SND_PCM_FORMAT_UNKNOWN;
    if (format == SND_PCM_FORMAT_UNKNOWN) return -EINVAL;

    if (wakeFd_ < 0) return wakeError_;
    int err = snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        pcm_ = nullptr;
        Close();
        return err;
    }
    rate_ = wfx.nSamplesPerSec;
    pulse_ = IsPulsePlugin(pcm_);
    err = SetParams(pcm_, format, wfx.nChannels, wfx.nSamplesPerSec,
                    pulse_ ? kPulsePeriodUs : kPeriodUs);
    if (err < 0) {
        Close();
        return err;
    }
    return 0;
}

int AlsaCaptureSource::Start() {
    if (pcm_ == nullptr) return -EBADFD;
    lastRead_ = std::chrono::steady_clock::now();
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) {
        const int err = snd_pcm_prepare(pcm_);
        if (err < 0) return err;
    }
    return snd_pcm_start(pcm_);
}

long AlsaCaptureSource::Read(void* pFrames, unsigned long nFrames) {
    if (pcm_ == nullptr) return -EBADFD;
    if (failure_ < 0) return failure_;
    const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, pFrames, nFrames);
    if (n > 0) lastRead_ = std::chrono::steady_clock::now();
    // An overrun, or a server gone that only looks like one.
    if (n == -EPIPE && Failure() < 0) return failure_;
    return n;
}

long AlsaCaptureSource::ReadHeld(void* pFrames, unsigned long nFrames) {
    if (pcm_ == nullptr) return -EBADFD;
    if (failure_ < 0) return failure_;
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail == -EPIPE && Failure() < 0) return failure_;
    if (avail <= 0) return avail == -EAGAIN ? 0 : avail;
    // Asking for no more than is there makes ALSA hand over even less than a period.
    const auto n = static_cast<snd_pcm_uframes_t>(avail) < nFrames
                       ? static_cast<snd_pcm_uframes_t>(avail)
                       : static_cast<snd_pcm_uframes_t>(nFrames);
    const snd_pcm_sframes_t r = snd_pcm_readi(pcm_, pFrames, n);
    if (r == -EPIPE && Failure() < 0) return failure_;
    return r == -EAGAIN ? 0 : r;
}

// The pulse plugin, and so PulseAudio and PipeWire, hands frames over a period at a time;
// what was captured before the stop arrives with the next period. One wait on the PCM's
// descriptors, at most a period and a half, lets it arrive.
void AlsaCaptureSource::WaitForInFlight() {
    if (pcm_ == nullptr) return;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_get_params(pcm_, &buffer, &period) < 0 || period == 0 || rate_ == 0) return;
    const int timeoutMs = static_cast<int>(period * 1500 / rate_) + 1;
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0) return;
    std::vector<pollfd> fds(static_cast<std::size_t>(count));
    const int filled = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
    if (filled <= 0) return;
    if (::poll(fds.data(), static_cast<nfds_t>(filled), timeoutMs) > 0)
        Failure(fds.data(), static_cast<unsigned>(filled));
}

// From the moment the overrun stopped the stream (its trigger time stamp) until now; but
// no more than has passed since frames last came, which is what a plugin that does not
// keep that moment (pulse) is told by.
unsigned long AlsaCaptureSource::OverrunFrames() {
    if (pcm_ == nullptr) return 0;
    const auto sinceRead = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - lastRead_)
                               .count();
    long long us = sinceRead;
    snd_pcm_status_t* status = nullptr;
    if (snd_pcm_status_malloc(&status) == 0) {
        if (snd_pcm_status(pcm_, status) == 0 &&
            snd_pcm_status_get_state(status) == SND_PCM_STATE_XRUN) {
            snd_timestamp_t now{};
            snd_timestamp_t since{};
            snd_pcm_status_get_tstamp(status, &now);
            snd_pcm_status_get_trigger_tstamp(status, &since);
            const long long xrunUs =
                (static_cast<long long>(now.tv_sec) - since.tv_sec) * 1000000LL +
                (now.tv_usec - since.tv_usec);
            if (xrunUs > 0 && xrunUs < us) us = xrunUs;
        }
        snd_pcm_status_free(status);
    }
    return us > 0 ? static_cast<unsigned long>(us * rate_ / 1000000LL) : 0;
}

int AlsaCaptureSource::Wait() {
    if (pcm_ == nullptr) return -EBADFD;
    if (failure_ < 0) return failure_;
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count < 0) return count;
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    const int filled = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
    if (filled < 0) return filled;
    fds[static_cast<std::size_t>(filled)] = {wakeFd_, POLLIN, 0};

    const int r = ::poll(fds.data(), static_cast<nfds_t>(filled) + 1, kPollTimeoutMs);
    if (r < 0) return errno == EINTR ? 0 : -errno;
    if (fds[static_cast<std::size_t>(filled)].revents & POLLIN) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &wakes, sizeof wakes);
    }
    // Plugins (pulse among them) need their descriptors' events read back through ALSA;
    // what they mean (ready, or an error) the next Read reports.
    return Failure(fds.data(), static_cast<unsigned>(filled));
}

// A sound server's plugin (pulse, PipeWire's own) answers the read-back of its descriptors'
// events with an error once the server is gone, and goes on answering so; an overrun reads
// back as events. It matters on PipeWire's plugin: with its server gone every read reports
// an overrun and preparing the PCM again succeeds on the dead connection, so recovering
// would go round for ever, a new stream each time. Its error for the lost connection,
// -EPIPE, would read as an overrun too: the connection is said to be reset instead.
int AlsaCaptureSource::Failure(pollfd* fds, unsigned count) {
    if (failure_ < 0) return failure_;
    unsigned short revents = 0;
    const int err = snd_pcm_poll_descriptors_revents(pcm_, fds, count, &revents);
    if (err < 0 && err != -EAGAIN && err != -EINTR) failure_ = err == -EPIPE ? -ECONNRESET : err;
    return failure_;
}

// The same, from the descriptors as they are now, without waiting.
int AlsaCaptureSource::Failure() {
    if (failure_ < 0 || pcm_ == nullptr) return failure_;
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0) return failure_;
    std::vector<pollfd> fds(static_cast<std::size_t>(count));
    const int filled = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
    if (filled <= 0) return failure_;
    ::poll(fds.data(), static_cast<nfds_t>(filled), 0);
    return Failure(fds.data(), static_cast<unsigned>(filled));
}

void AlsaCaptureSource::Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

int AlsaCaptureSource::Recover(int error) {
    if (pcm_ == nullptr) return -EBADFD;
    // Whatever preparing the PCM again would say, a server gone does not come back so.
    if (Failure() < 0) return failure_;
    if (error == -ESTRPIPE) {
        int err = -EAGAIN;
        for (int i = 0; i < kResumeRetries && (err = snd_pcm_resume(pcm_)) == -EAGAIN; ++i)
            ::usleep(kResumeRetryMs * 1000);
        if (err == 0) return 0;
    }
    // An overrun, a device that cannot resume, or another fault: start afresh, explicitly,
    // since a capture PCM need not start again by itself on the next read.
    const int err = snd_pcm_prepare(pcm_);
    return err < 0 ? err : snd_pcm_start(pcm_);
}

unsigned long AlsaCaptureSource::PeriodFrames() {
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (pcm_ == nullptr || snd_pcm_get_params(pcm_, &buffer, &period) < 0) return 0;
    return static_cast<unsigned long>(period);
}

unsigned long AlsaCaptureSource::BufferFrames() {
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (pcm_ == nullptr || snd_pcm_get_params(pcm_, &buffer, &period) < 0) return 0;
    return static_cast<unsigned long>(buffer);
}

// PipeWire's plugin answers with its graph's last cycle carried on to now; a hardware PCM
// with what its buffer holds. The pulse plugin's is not to be had (IsPulsePlugin).
long AlsaCaptureSource::Delay() {
    if (pcm_ == nullptr) return -EBADFD;
    if (failure_ < 0) return failure_;
    if (pulse_) return -ENOSYS;
    snd_pcm_sframes_t delay = 0;
    const int err = snd_pcm_delay(pcm_, &delay);
    return err < 0 ? err : static_cast<long>(delay);
}

int AlsaCaptureSource::Halt() {
    if (pcm_ == nullptr) return -EBADFD;
    return snd_pcm_drop(pcm_);
}

void AlsaCaptureSource::Close() {
    if (pcm_ != nullptr) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
    failure_ = 0;
}
