// SPDX-License-Identifier: GPL-3.0-or-later
// The levels of one whole capture buffer, as CWaveRecord::GetLevels hands them to the
// meter tick: copied out together, so that a tick never mixes two buffers.
#pragma once

#include <cstdint>

struct LevelSnapshot {
    std::int32_t fullScale;  // 128 for 8-bit, 32768 for 16-bit samples
    std::int32_t peakL;      // sample magnitudes, 0..fullScale
    std::int32_t peakR;
    std::int32_t meanL;
    std::int32_t meanR;
};
