// SPDX-License-Identifier: GPL-3.0-or-later
// The kernels for x86-64 CPUs with AVX2; this source alone is compiled with -mavx2 and
// runs only after the CPU check has passed.
#include <immintrin.h>

#include "capture/AnalyseKernels.h"

#if defined(__x86_64__)

// Sums as in the portable kernels: whole 32-bit lanes and their high halves, the even
// total being the difference; emptied every 65536 steps.
ParityTotals Measure16Avx2(const BYTE* p, std::size_t samples) {
    constexpr std::size_t kStep = 16;  // [samples] per vector
    constexpr std::size_t kStepsPerFlush = 65536;
    ParityTotals t{};
    const __m256i zero = _mm256_setzero_si256();
    __m256i peak = zero;
    const std::size_t vectors = samples / kStep;
    std::size_t v = 0;
    while (v < vectors) {
        const std::size_t end = vectors - v < kStepsPerFlush ? vectors : v + kStepsPerFlush;
        __m256i lanes = zero, high = zero;
#pragma GCC unroll 4
        for (; v < end; ++v) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p) + v);
            // -32768 gives 0x8000, which read unsigned is its magnitude.
            const __m256i mag = _mm256_abs_epi16(x);
            peak = _mm256_max_epu16(peak, mag);
            lanes = _mm256_add_epi32(lanes, mag);
            high = _mm256_add_epi32(high, _mm256_srli_epi32(mag, 16));
        }
        alignas(32) std::uint32_t l[8], h[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), lanes);
        _mm256_store_si256(reinterpret_cast<__m256i*>(h), high);
        for (std::size_t k = 0; k < 8; ++k) {
            t.sum[0] += static_cast<std::uint32_t>(l[k] - (h[k] << 16));
            t.sum[1] += h[k];
        }
    }
    alignas(32) std::uint16_t peaks[kStep];
    _mm256_store_si256(reinterpret_cast<__m256i*>(peaks), peak);
    for (std::size_t k = 0; k < kStep; ++k)
        if (peaks[k] > t.peak[k & 1]) t.peak[k & 1] = peaks[k];
    t.samples = vectors * kStep;
    return t;
}

// Bytes in 16-bit lanes: at most 128 a sample, emptied every 256 steps.
ParityTotals Measure8Avx2(const BYTE* p, std::size_t samples) {
    constexpr std::size_t kStep = 32;  // [samples] per vector
    constexpr std::size_t kStepsPerFlush = 256;
    ParityTotals t{};
    const __m256i zero = _mm256_setzero_si256();
    const __m256i centre = _mm256_set1_epi8(static_cast<char>(0x80));
    __m256i peak = zero;
    const std::size_t vectors = samples / kStep;
    std::size_t v = 0;
    while (v < vectors) {
        const std::size_t end = vectors - v < kStepsPerFlush ? vectors : v + kStepsPerFlush;
        __m256i lanes = zero, high = zero;
#pragma GCC unroll 4
        for (; v < end; ++v) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p) + v);
            // byte ^ 0x80 is byte - 128 read signed; -128 gives 0x80, read unsigned 128.
            const __m256i mag = _mm256_abs_epi8(_mm256_xor_si256(x, centre));
            peak = _mm256_max_epu8(peak, mag);
            lanes = _mm256_add_epi16(lanes, mag);
            high = _mm256_add_epi16(high, _mm256_srli_epi16(mag, 8));
        }
        alignas(32) std::uint16_t l[16], h[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), lanes);
        _mm256_store_si256(reinterpret_cast<__m256i*>(h), high);
        for (std::size_t k = 0; k < 16; ++k) {
            t.sum[0] += static_cast<std::uint16_t>(l[k] - (h[k] << 8));
            t.sum[1] += h[k];
        }
    }
    alignas(32) std::uint8_t peaks[kStep];
    _mm256_store_si256(reinterpret_cast<__m256i*>(peaks), peak);
    for (std::size_t k = 0; k < kStep; ++k)
        if (peaks[k] > t.peak[k & 1]) t.peak[k & 1] = peaks[k];
    t.samples = vectors * kStep;
    return t;
}

#endif
