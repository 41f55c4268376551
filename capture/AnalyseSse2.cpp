// SPDX-License-Identifier: GPL-3.0-or-later
// The kernels for baseline x86-64, which has SSE2 but neither a 16-bit absolute value
// nor an unsigned 16-bit maximum.
#include <emmintrin.h>

#include "capture/AnalyseKernels.h"

#if defined(__x86_64__)

// Sums as in the portable kernels: whole 32-bit lanes and their high halves, the even
// total being the difference; emptied every 65536 steps.
ParityTotals Measure16Sse2(const BYTE* p, std::size_t samples) {
    constexpr std::size_t kStep = 8;  // [samples] per vector
    constexpr std::size_t kStepsPerFlush = 65536;
    ParityTotals t{};
    const __m128i zero = _mm_setzero_si128();
    // The peaks come from the largest and the smallest sample, which SSE2 compares signed.
    __m128i top = zero, bottom = zero;
    const std::size_t vectors = samples / kStep;
    std::size_t v = 0;
    while (v < vectors) {
        const std::size_t end = vectors - v < kStepsPerFlush ? vectors : v + kStepsPerFlush;
        const auto* in = reinterpret_cast<const __m128i*>(p) + v;
        const auto* stop = reinterpret_cast<const __m128i*>(p) + end;
        v = end;
        __m128i lanes = zero, high = zero;
#pragma GCC unroll 4
        for (; in != stop; ++in) {
            const __m128i x = _mm_loadu_si128(in);
            top = _mm_max_epi16(top, x);
            bottom = _mm_min_epi16(bottom, x);
            // max(x, -x): -32768 stays 0x8000, which read unsigned is its magnitude.
            const __m128i mag = _mm_max_epi16(x, _mm_sub_epi16(zero, x));
            high = _mm_add_epi32(high, _mm_srli_epi32(mag, 16));
            lanes = _mm_add_epi32(lanes, mag);
        }
        alignas(16) std::uint32_t l[4], h[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), lanes);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), high);
        for (std::size_t k = 0; k < 4; ++k) {
            t.sum[0] += static_cast<std::uint32_t>(l[k] - (h[k] << 16));
            t.sum[1] += h[k];
        }
    }
    alignas(16) std::int16_t tops[kStep], bottoms[kStep];
    _mm_store_si128(reinterpret_cast<__m128i*>(tops), top);
    _mm_store_si128(reinterpret_cast<__m128i*>(bottoms), bottom);
    for (std::size_t k = 0; k < kStep; ++k) {
        const auto high = static_cast<std::uint32_t>(tops[k]);
        const auto low = static_cast<std::uint32_t>(-static_cast<std::int32_t>(bottoms[k]));
        const std::uint32_t peak = high > low ? high : low;
        if (peak > t.peak[k & 1]) t.peak[k & 1] = peak;
    }
    t.samples = vectors * kStep;
    return t;
}

// Bytes in 16-bit lanes: at most 128 a sample, emptied every 256 steps.
ParityTotals Measure8Sse2(const BYTE* p, std::size_t samples) {
    constexpr std::size_t kStep = 16;  // [samples] per vector
    constexpr std::size_t kStepsPerFlush = 256;
    ParityTotals t{};
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i peak = zero;
    const std::size_t vectors = samples / kStep;
    std::size_t v = 0;
    while (v < vectors) {
        const std::size_t end = vectors - v < kStepsPerFlush ? vectors : v + kStepsPerFlush;
        __m128i lanes = zero, high = zero;
#pragma GCC unroll 4
        for (; v < end; ++v) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + v);
            // One of the two saturating differences is zero.
            const __m128i mag = _mm_or_si128(_mm_subs_epu8(x, centre), _mm_subs_epu8(centre, x));
            peak = _mm_max_epu8(peak, mag);
            lanes = _mm_add_epi16(lanes, mag);
            high = _mm_add_epi16(high, _mm_srli_epi16(mag, 8));
        }
        alignas(16) std::uint16_t l[8], h[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), lanes);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), high);
        for (std::size_t k = 0; k < 8; ++k) {
            t.sum[0] += static_cast<std::uint16_t>(l[k] - (h[k] << 8));
            t.sum[1] += h[k];
        }
    }
    alignas(16) std::uint8_t peaks[kStep];
    _mm_store_si128(reinterpret_cast<__m128i*>(peaks), peak);
    for (std::size_t k = 0; k < kStep; ++k)
        if (peaks[k] > t.peak[k & 1]) t.peak[k & 1] = peaks[k];
    t.samples = vectors * kStep;
    return t;
}

#endif
