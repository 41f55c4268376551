// SPDX-License-Identifier: GPL-3.0-or-later
// The kernels in GCC's generic vectors, 16 bytes wide, which lower to whatever vector
// unit the target has (NEON on arm64) and to plain integer code where it has none.
#include <cstring>

#include "capture/AnalyseKernels.h"

namespace {

using U8 = std::uint8_t __attribute__((vector_size(16)));
using I16 = std::int16_t __attribute__((vector_size(16)));
using U16 = std::uint16_t __attribute__((vector_size(16)));
using U32 = std::uint32_t __attribute__((vector_size(16)));

}  // namespace

// The sums: each 32-bit lane holds an even sample (low half) and an odd one (high half).
// One lane total adds whole lanes, a second adds the high halves alone; the even total is
// their difference, exact while it stays below 2^32, so the lanes are emptied every 65536
// steps (at most 32768 a sample).
ParityTotals Measure16Portable(const BYTE* p, std::size_t samples) {
    constexpr std::size_t kStep = 8;  // [samples] per vector
    constexpr std::size_t kStepsPerFlush = 65536;
    ParityTotals t{};
    U16 peak = {};
    const std::size_t vectors = samples / kStep;
    std::size_t v = 0;
    while (v < vectors) {
        const std::size_t end = vectors - v < kStepsPerFlush ? vectors : v + kStepsPerFlush;
        U32 lanes = {}, high = {};
#pragma GCC unroll 4
        for (; v < end; ++v) {
            U16 x;
            std::memcpy(&x, p + sizeof x * v, sizeof x);
            const auto sign = reinterpret_cast<U16>(reinterpret_cast<I16>(x) >> 15);
            const U16 mag = (x ^ sign) - sign;  // -32768 gives 0x8000, read unsigned
            peak = mag > peak ? mag : peak;
            lanes += reinterpret_cast<U32>(mag);
            high += reinterpret_cast<U32>(mag) >> 16;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            t.sum[0] += static_cast<std::uint32_t>(lanes[k] - (high[k] << 16));
            t.sum[1] += high[k];
        }
    }
    for (std::size_t k = 0; k < kStep; ++k)
        if (peak[k] > t.peak[k & 1]) t.peak[k & 1] = peak[k];
    t.samples = vectors * kStep;
    return t;
}

// As above with bytes in 16-bit lanes: at most 128 a sample, emptied every 256 steps.
ParityTotals Measure8Portable(const BYTE* p, std::size_t samples) {
    constexpr std::size_t kStep = 16;  // [samples] per vector
    constexpr std::size_t kStepsPerFlush = 256;
    ParityTotals t{};
    U8 peak = {};
    U8 centre = {};
    centre += 128;
    const std::size_t vectors = samples / kStep;
    std::size_t v = 0;
    while (v < vectors) {
        const std::size_t end = vectors - v < kStepsPerFlush ? vectors : v + kStepsPerFlush;
        U16 lanes = {}, high = {};
#pragma GCC unroll 4
        for (; v < end; ++v) {
            U8 x;
            std::memcpy(&x, p + sizeof x * v, sizeof x);
            const U8 mag = x > centre ? x - centre : centre - x;
            peak = mag > peak ? mag : peak;
            lanes += reinterpret_cast<U16>(mag);
            high += reinterpret_cast<U16>(mag) >> 8;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            t.sum[0] += static_cast<std::uint16_t>(lanes[k] - (high[k] << 8));
            t.sum[1] += high[k];
        }
    }
    for (std::size_t k = 0; k < kStep; ++k)
        if (peak[k] > t.peak[k & 1]) t.peak[k & 1] = peak[k];
    t.samples = vectors * kStep;
    return t;
}
