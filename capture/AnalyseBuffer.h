// SPDX-License-Identifier: GPL-3.0-or-later
// Level measurement of one filled capture buffer: per channel the largest and the average
// sample magnitude. Pure; one pass over the samples; no allocation.
#pragma once

#include <cstdint>
#include <span>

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
// 8 or 16 bits, mono or stereo, give all zeros. Runs the fastest form this CPU has,
// chosen on the first call.
BufferLevels AnalyseBuffer(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx);

// The same measurement a sample at a time: the reference every other form is checked
// against.
BufferLevels AnalyseBufferScalar(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx);

using Analyser = BufferLevels (*)(const BYTE* pData, DWORD nBytes, const WAVEFORMATEX& wfx);

// One vector form of the measurement, callable on its own so that tests and benchmarks
// can run each form this CPU can execute.
struct AnalyseForm {
    const char* name;  // "avx2", "sse2", "portable"
    Analyser analyse;
    bool runsHere;  // this CPU has the instructions the form uses
};

// The forms built for this architecture, fastest first; AnalyseBuffer runs the first one
// with runsHere set.
std::span<const AnalyseForm> AnalyseForms();

// The name of the form AnalyseBuffer runs on this CPU.
const char* AnalyseBufferFormName();
