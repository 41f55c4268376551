// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/AnalyseBuffer.h"

#include <array>
#include <bit>
#include <cstddef>

#include "capture/AnalyseKernels.h"

namespace {

std::uint32_t Magnitude8(const BYTE* p) {
    return *p >= 128 ? *p - 128u : 128u - *p;
}

std::uint32_t Magnitude16(const BYTE* p) {
    // Little-endian signed; the magnitude of -32768 is 32768.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    return v < 0 ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(v))
                 : static_cast<std::uint32_t>(v);
}

bool Supported(const WAVEFORMATEX& wfx) {
    if (wfx.nChannels != 1 && wfx.nChannels != 2) return false;
    if (wfx.wBitsPerSample != 8 && wfx.wBitsPerSample != 16) return false;
    return wfx.nBlockAlign >= wfx.nChannels * (wfx.wBitsPerSample / 8);
}

BufferLevels Levels(std::uint32_t peakL, std::uint32_t peakR, std::uint64_t sumL,
                    std::uint64_t sumR, std::uint32_t frames) {
    BufferLevels out;
    out.peakL = static_cast<std::int32_t>(peakL);
    out.peakR = static_cast<std::int32_t>(peakR);
    if (frames > 0) {
        out.meanL = static_cast<std::int32_t>(sumL / frames);
        out.meanR = static_cast<std::int32_t>(sumR / frames);
    }
    return out;
}

// A vector form: the kernels take the whole vectors, the samples after them are added
// here one at a time.
template <Kernel kMeasure16, Kernel kMeasure8>
BufferLevels AnalyseWith(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx) {
    // The kernels read samples back to back and rely on the lane order of a
    // little-endian machine; anything else takes the reference.
    const bool packed = wfx.nBlockAlign == wfx.nChannels * (wfx.wBitsPerSample / 8);
    if (!Supported(wfx) || !packed || std::endian::native != std::endian::little)
        return AnalyseBufferScalar(pData, nBytes, wfx);

    const std::uint32_t frames = nBytes / wfx.nBlockAlign;
    const std::size_t samples = static_cast<std::size_t>(frames) * wfx.nChannels;
    const bool wide = wfx.wBitsPerSample == 16;
    ParityTotals t = wide ? kMeasure16(pData, samples) : kMeasure8(pData, samples);
    for (std::size_t i = t.samples; i < samples; ++i) {
        const std::uint32_t m = wide ? Magnitude16(pData + 2 * i) : Magnitude8(pData + i);
        if (m > t.peak[i & 1]) t.peak[i & 1] = m;
        t.sum[i & 1] += m;
    }
    if (wfx.nChannels == 1) {
        // A mono run used both parities for its one channel.
        const std::uint32_t peak = t.peak[0] > t.peak[1] ? t.peak[0] : t.peak[1];
        const std::uint64_t sum = t.sum[0] + t.sum[1];
        return Levels(peak, peak, sum, sum, frames);
    }
    return Levels(t.peak[0], t.peak[1], t.sum[0], t.sum[1], frames);
}

bool RunsEverywhere() {
    return true;
}

#if defined(__x86_64__)
bool HasAvx2() {
    // GCC's check also requires the OS to save the 256-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

struct FormEntry {
    const char* name;
    Analyser analyse;
    bool (*runs)();
};

// Fastest first. On x86-64 SSE2 is part of the architecture, so the SSE2 form always runs.
constexpr FormEntry kForms[] = {
#if defined(__x86_64__)
    {"avx2", AnalyseWith<Measure16Avx2, Measure8Avx2>, HasAvx2},
    {"sse2", AnalyseWith<Measure16Sse2, Measure8Sse2>, RunsEverywhere},
#endif
    {"portable", AnalyseWith<Measure16Portable, Measure8Portable>, RunsEverywhere},
};

const std::array<AnalyseForm, std::size(kForms)>& Forms() {
    // Asked once; a function-local static is initialised thread-safely.
    static const auto forms = [] {
        std::array<AnalyseForm, std::size(kForms)> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {kForms[i].name, kForms[i].analyse, kForms[i].runs()};
        return out;
    }();
    return forms;
}

const AnalyseForm& Chosen() {
    static const AnalyseForm& chosen = [&]() -> const AnalyseForm& {
        for (const AnalyseForm& f : Forms())
            if (f.runsHere) return f;
        return Forms().back();  // the portable form runs everywhere
    }();
    return chosen;
}

}  // namespace

BufferLevels AnalyseBuffer(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx) {
    return Chosen().analyse(pData, nBytes, wfx);
}

std::span<const AnalyseForm> AnalyseForms() {
    return Forms();
}

const char* AnalyseBufferFormName() {
    return Chosen().name;
}

BufferLevels AnalyseBufferScalar(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx) {
    if (!Supported(wfx)) return {};
    const std::uint32_t frames = nBytes / wfx.nBlockAlign;
    const bool wide = wfx.wBitsPerSample == 16;
    const bool stereo = wfx.nChannels == 2;
    auto magnitude = [wide](const BYTE* sample) {
        return wide ? Magnitude16(sample) : Magnitude8(sample);
    };

    std::uint32_t peakL = 0, peakR = 0;
    std::uint64_t sumL = 0, sumR = 0;
    for (std::uint32_t f = 0; f < frames; ++f) {
        const BYTE* frame = pData + static_cast<std::size_t>(f) * wfx.nBlockAlign;
        const std::uint32_t left = magnitude(frame);
        if (left > peakL) peakL = left;
        sumL += left;
        if (stereo) {
            const std::uint32_t right = magnitude(frame + (wide ? 2 : 1));
            if (right > peakR) peakR = right;
            sumR += right;
        }
    }
    if (!stereo) {
        peakR = peakL;
        sumR = sumL;
    }
    return Levels(peakL, peakR, sumL, sumR, frames);
}
