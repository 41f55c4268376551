#include "capture/AnalyseBuffer.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Totals over a run of interleaved samples, kept apart by sample parity: in a stereo run
// the even samples are the left channel and the odd ones the right.
struct ParityTotals {
    std::uint32_t peak[2] = {0, 0};
    std::uint64_t sum[2] = {0, 0};

    void Add(std::size_t index, std::uint32_t magnitude) {
        const std::size_t k = index & 1;
        if (magnitude > peak[k]) peak[k] = magnitude;
        sum[k] += magnitude;
    }
};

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

BufferLevels Finish(const ParityTotals& t, std::uint32_t frames, bool stereo) {
    std::uint32_t peakL = t.peak[0], peakR = t.peak[1];
    std::uint64_t sumL = t.sum[0], sumR = t.sum[1];
    if (!stereo) {
        // A mono run used both parities for its one channel.
        peakL = peakR = peakL > peakR ? peakL : peakR;
        sumL = sumR = sumL + sumR;
    }
    BufferLevels out;
    out.peakL = static_cast<std::int32_t>(peakL);
    out.peakR = static_cast<std::int32_t>(peakR);
    if (frames > 0) {
        out.meanL = static_cast<std::int32_t>(sumL / frames);
        out.meanR = static_cast<std::int32_t>(sumR / frames);
    }
    return out;
}

// Vector forms. GCC's generic vectors lower to whatever the target offers. Each form has
// a version for AVX2, taking 32 bytes a step, and one for baseline x86-64 (SSE2), taking
// 16 so that its vectors stay in registers; GCC picks the version once, at load time.
template <int kBytes>
struct Lanes;

template <>
struct Lanes<16> {
    using I16 = std::int16_t __attribute__((vector_size(16)));
    using U16 = std::uint16_t __attribute__((vector_size(16)));
    using U32 = std::uint32_t __attribute__((vector_size(16)));
    using U8 = std::uint8_t __attribute__((vector_size(16)));
};

template <>
struct Lanes<32> {
    using I16 = std::int16_t __attribute__((vector_size(32)));
    using U16 = std::uint16_t __attribute__((vector_size(32)));
    using U32 = std::uint32_t __attribute__((vector_size(32)));
    using U8 = std::uint8_t __attribute__((vector_size(32)));
};

// kUnsignedMax: the target has an unsigned 16-bit max (AVX2 does). Baseline x86-64 has
// only a signed one, so there the peaks are kept as magnitude ^ 0x8000 in signed lanes.
template <int kBytes, bool kUnsignedMax>
[[gnu::always_inline]] inline ParityTotals Measure16Body(const BYTE* p, std::size_t samples) {
    using V = Lanes<kBytes>;
    constexpr std::size_t kStep = kBytes / 2;  // [samples] per vector
    // A 32-bit lane gains at most 32768 a step, so it is emptied every 65536 steps.
    constexpr std::size_t kStepsPerFlush = 65536;
    ParityTotals t;
    typename V::U16 peak = {};
    typename V::I16 biasedPeak = reinterpret_cast<typename V::I16>(peak ^ 0x8000);

    std::size_t i = 0;
    while (samples - i >= kStep) {
        const std::size_t steps =
            (samples - i) / kStep < kStepsPerFlush ? (samples - i) / kStep : kStepsPerFlush;
        typename V::U32 even = {}, odd = {};
        for (std::size_t s = 0; s < steps; ++s, i += kStep) {
            typename V::U16 x;
            std::memcpy(&x, p + 2 * i, sizeof x);
            const auto sign =
                reinterpret_cast<typename V::U16>(reinterpret_cast<typename V::I16>(x) >> 15);
            const typename V::U16 mag = (x ^ sign) - sign;
            if constexpr (kUnsignedMax) {
                peak = mag > peak ? mag : peak;
            } else {
                const auto biased = reinterpret_cast<typename V::I16>(mag ^ 0x8000);
                biasedPeak = biased > biasedPeak ? biased : biasedPeak;
            }
            const auto pairs = reinterpret_cast<typename V::U32>(mag);
            even += pairs & 0xFFFF;
            odd += pairs >> 16;
        }
        for (std::size_t k = 0; k < kBytes / 4; ++k) {
            t.sum[0] += even[k];
            t.sum[1] += odd[k];
        }
    }
    if constexpr (!kUnsignedMax) peak = reinterpret_cast<typename V::U16>(biasedPeak) ^ 0x8000;
    for (std::size_t k = 0; k < kStep; ++k) {
        if (peak[k] > t.peak[k & 1]) t.peak[k & 1] = peak[k];
    }
    for (; i < samples; ++i) t.Add(i, Magnitude16(p + 2 * i));
    return t;
}

template <int kBytes>
[[gnu::always_inline]] inline ParityTotals Measure8Body(const BYTE* p, std::size_t samples) {
    using V = Lanes<kBytes>;
    constexpr std::size_t kStep = kBytes;  // [samples] per vector
    // A 16-bit lane gains at most 128 a step, so it is emptied every 256 steps.
    constexpr std::size_t kStepsPerFlush = 256;
    ParityTotals t;
    typename V::U8 peak = {};
    typename V::U8 centre = {};
    centre += 128;

    std::size_t i = 0;
    while (samples - i >= kStep) {
        const std::size_t steps =
            (samples - i) / kStep < kStepsPerFlush ? (samples - i) / kStep : kStepsPerFlush;
        typename V::U16 even = {}, odd = {};
        for (std::size_t s = 0; s < steps; ++s, i += kStep) {
            typename V::U8 x;
            std::memcpy(&x, p + i, sizeof x);
            const typename V::U8 hi = x > centre ? x : centre;
            const typename V::U8 lo = x > centre ? centre : x;
            const typename V::U8 mag = hi - lo;
            peak = mag > peak ? mag : peak;
            const auto pairs = reinterpret_cast<typename V::U16>(mag);
            even += pairs & 0xFF;
            odd += pairs >> 8;
        }
        for (std::size_t k = 0; k < kBytes / 2; ++k) {
            t.sum[0] += even[k];
            t.sum[1] += odd[k];
        }
    }
    for (std::size_t k = 0; k < kStep; ++k) {
        if (peak[k] > t.peak[k & 1]) t.peak[k & 1] = peak[k];
    }
    for (; i < samples; ++i) t.Add(i, Magnitude8(p + i));
    return t;
}

// The baseline versions are also offered undispatched, so that their tests run on any CPU.
ParityTotals Measure16Baseline(const BYTE* p, std::size_t samples) {
    return Measure16Body<16, false>(p, samples);
}

ParityTotals Measure8Baseline(const BYTE* p, std::size_t samples) {
    return Measure8Body<16>(p, samples);
}

[[gnu::target("default")]] ParityTotals Measure16(const BYTE* p, std::size_t samples) {
    return Measure16Baseline(p, samples);
}

[[gnu::target("avx2")]] ParityTotals Measure16(const BYTE* p, std::size_t samples) {
    return Measure16Body<32, true>(p, samples);
}

[[gnu::target("default")]] ParityTotals Measure8(const BYTE* p, std::size_t samples) {
    return Measure8Baseline(p, samples);
}

[[gnu::target("avx2")]] ParityTotals Measure8(const BYTE* p, std::size_t samples) {
    return Measure8Body<32>(p, samples);
}

template <class Measure16Fn, class Measure8Fn>
BufferLevels AnalyseWith(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx,
                         Measure16Fn measure16, Measure8Fn measure8) {
    // The vector forms read samples back to back and rely on the lane order of a
    // little-endian machine; anything else takes the reference.
    const bool packed = wfx.nBlockAlign == wfx.nChannels * (wfx.wBitsPerSample / 8);
    if (!Supported(wfx) || !packed || std::endian::native != std::endian::little)
        return AnalyseBufferScalar(pData, nBytes, wfx);

    const std::uint32_t frames = nBytes / wfx.nBlockAlign;
    const std::size_t samples = static_cast<std::size_t>(frames) * wfx.nChannels;
    const ParityTotals t =
        wfx.wBitsPerSample == 16 ? measure16(pData, samples) : measure8(pData, samples);
    return Finish(t, frames, wfx.nChannels == 2);
}

}  // namespace

BufferLevels AnalyseBuffer(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx) {
    return AnalyseWith(
        pData, nBytes, wfx, [](const BYTE* p, std::size_t n) { return Measure16(p, n); },
        [](const BYTE* p, std::size_t n) { return Measure8(p, n); });
}

BufferLevels AnalyseBufferBaseline(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx) {
    return AnalyseWith(pData, nBytes, wfx, Measure16Baseline, Measure8Baseline);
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

    BufferLevels out;
    out.peakL = static_cast<std::int32_t>(peakL);
    out.peakR = static_cast<std::int32_t>(peakR);
    if (frames > 0) {
        out.meanL = static_cast<std::int32_t>(sumL / frames);
        out.meanR = static_cast<std::int32_t>(sumR / frames);
    }
    return out;
}
