// SPDX-License-Identifier: GPL-3.0-or-later
// How a capture stream from ALSA's "default" delivers, as the recorder's source sees it: the
// same format and parameters (44.1 kHz 16-bit stereo, a 500 ms buffer in 25 ms periods,
// woken a period at a time, non-blocking). It prints the negotiated period and buffer, the
// server's delivery granule (how much the available count grows at a time, and how often,
// watched every millisecond without reading), the sizes and spacing of the reads a reader
// woken by poll makes, how far the frames lag the clock, and what arrives after a stop's
// read-out of what is held.
//
//     tuvlan_capture_rhythm [SECONDS [PERIOD_MS]]      (run under tests/support/with-*.sh)
#include <alsa/asoundlib.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kRate = 44100;
constexpr unsigned kChannels = 2;
constexpr unsigned kFrameBytes = 4;
constexpr unsigned kScratchFrames = kRate / 10;  // the reader's scratch: 100 ms

double Ms(unsigned long frames) {
    return static_cast<double>(frames) * 1e3 / kRate;
}

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int Fail(const char* what, int err) {
    std::fprintf(stderr, "capture_rhythm: %s: %s\n", what, snd_strerror(err));
    return 1;
}

struct Stats {
    std::vector<double> v;
    void Print(const char* name, const char* unit) {
        if (v.empty()) {
            std::printf("%s: none\n", name);
            return;
        }
        std::sort(v.begin(), v.end());
        std::printf("%s [%s]: n %zu, min %.1f, median %.1f, p90 %.1f, max %.1f\n", name, unit,
                    v.size(), v.front(), v[v.size() / 2], v[v.size() * 9 / 10], v.back());
    }
};

// Waits on the PCM's descriptors as the reader does; returns after frames are ready or the
// timeout.
void WaitReady(snd_pcm_t* pcm, int timeoutMs) {
    pollfd fds[8];
    const int n = snd_pcm_poll_descriptors(pcm, fds, 8);
    if (n <= 0) return;
    if (::poll(fds, static_cast<nfds_t>(n), timeoutMs) > 0) {
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(pcm, fds, static_cast<unsigned>(n), &revents);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 6.0;
    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) return Fail("open", err);

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm, hw);
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
    snd_pcm_hw_params_set_channels(pcm, hw, kChannels);
    snd_pcm_hw_params_set_rate(pcm, hw, kRate, 0);
    unsigned bufferUs = 500000;
    unsigned periodUs = argc > 2 ? static_cast<unsigned>(std::atof(argv[2]) * 1000) : 25000;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0) return Fail("hw params", err);
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    if ((err = snd_pcm_sw_params(pcm, sw)) < 0) return Fail("sw params", err);
    std::printf("PCM type %s; period %lu frames (%.1f ms), buffer %lu frames (%.1f ms)\n",
                snd_pcm_type_name(snd_pcm_type(pcm)), period, Ms(period), buffer, Ms(buffer));

    std::vector<char> scratch(std::size_t{kScratchFrames} * kFrameBytes);
    if ((err = snd_pcm_start(pcm)) < 0) return Fail("start", err);

    // The granule: the available count watched every millisecond for a second, nothing read
    // (well within the buffer), from the stream's first frames.
    const double opened = NowMs();
    snd_pcm_sframes_t last = 0;
    double firstAt = -1;
    double lastStepAt = -1;
    Stats steps;
    Stats stepGaps;
    while (NowMs() - opened < 5000) {
        const snd_pcm_sframes_t avail = snd_pcm_avail(pcm);
        if (avail < 0) return Fail("avail", static_cast<int>(avail));
        const double t = NowMs();
        if (avail > last) {
            if (firstAt < 0) {
                firstAt = t;
                std::printf("first frames %.0f ms after the start\n", t - opened);
            } else {
                steps.v.push_back(static_cast<double>(avail - last));
                stepGaps.v.push_back(t - lastStepAt);
            }
            lastStepAt = t;
            last = avail;
        }
        if (firstAt >= 0 && t - firstAt >= 400) break;  // under the 500 ms buffer
        timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    steps.Print("granule: growth of avail per step", "frames");
    stepGaps.Print("granule: time between steps", "ms");

    // The reader's rhythm: woken by poll, reading what is there.
    std::uint64_t frames = 0;
    Stats reads;
    Stats gaps;
    Stats lag;
    double lastReadAt = -1;
    const double readFrom = NowMs();
    while (NowMs() - readFrom < seconds * 1000) {
        const snd_pcm_sframes_t n = snd_pcm_readi(pcm, scratch.data(), kScratchFrames);
        if (n == -EAGAIN || n == 0) {
            // All there was is read: how far the frames lag the clock since the first ones.
            if (lastReadAt >= 0)
                lag.v.push_back((NowMs() - firstAt) - Ms(static_cast<unsigned long>(frames)));
            WaitReady(pcm, 500);
            continue;
        }
        if (n < 0) {
            std::printf("read: %s\n", snd_strerror(static_cast<int>(n)));
            snd_pcm_recover(pcm, static_cast<int>(n), 1);
            snd_pcm_start(pcm);
            continue;
        }
        const double t = NowMs();
        frames += static_cast<std::uint64_t>(n);
        reads.v.push_back(static_cast<double>(n));
        if (lastReadAt >= 0 && t - lastReadAt > 0.5) gaps.v.push_back(t - lastReadAt);
        lastReadAt = t;
    }
    reads.Print("reads: frames a read brought", "frames");
    gaps.Print("reads: time between reads (apart by more than 0.5 ms)", "ms");
    lag.Print("clock minus frames read, each time all there was is read", "ms");

    // A stop: what is held is read at once, then what arrives in the next 400 ms, by when.
    const double stopAt = NowMs();
    snd_pcm_sframes_t held = 0;
    for (;;) {
        const snd_pcm_sframes_t n = snd_pcm_readi(pcm, scratch.data(), kScratchFrames);
        if (n <= 0) break;
        held += n;
    }
    std::printf("stop: %ld frames held at the stop (%.1f ms)\n", held,
                Ms(static_cast<unsigned long>(held)));
    // The recorder's wait for what is on its way: one poll of a period and a half at most.
    const double waitFrom = NowMs();
    WaitReady(pcm, static_cast<int>(period * 1500 / kRate) + 1);
    std::printf(
        "stop: the wait for frames on their way returned after %.1f ms, %ld frames "
        "ready\n",
        NowMs() - waitFrom, static_cast<long>(snd_pcm_avail(pcm)));
    while (NowMs() - stopAt < 400) {
        const snd_pcm_sframes_t avail = snd_pcm_avail(pcm);
        if (avail > 0) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm, scratch.data(), kScratchFrames);
            if (n > 0)
                std::printf("stop: %ld frames (%.1f ms) came %.1f ms after it\n", n,
                            Ms(static_cast<unsigned long>(n)), NowMs() - stopAt);
        }
        timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    snd_pcm_close(pcm);
    return 0;
}
