// Level measurement of one filled capture buffer: per channel the largest and the average
// sample magnitude. Pure; one pass over the samples; no allocation.
#pragma once

#include <cstdint>

#include "platform/mm/MMSystem.h"

struct BufferLevels {
    std::int32_t peakL = 0;  // magnitude: 0..128 for 8-bit, 0..32768 for 16-bit samples
    std::int32_t peakR = 0;
    std::int32_t meanL = 0;  // sum of magnitudes / whole frames, truncated
    std::int32_t meanR = 0;

    friend bool operator==(const BufferLevels&, const BufferLevels&) = default;
};

// Measures the whole frames among the first nBytes bytes; a trailing partial frame is
// ignored. A mono buffer reports its channel as both left and right. Formats other than
// 8 or 16 bits, mono or stereo, give all zeros.
BufferLevels AnalyseBuffer(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx);

// The vector form for CPUs without AVX2, which AnalyseBuffer picks on those; callable on
// any CPU so that its tests run everywhere.
BufferLevels AnalyseBufferBaseline(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx);

// The same measurement a sample at a time: the reference AnalyseBuffer is checked against.
BufferLevels AnalyseBufferScalar(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx);
