// SPDX-License-Identifier: GPL-3.0-or-later
// How the device's counts of lost frames become lost time to tell. A count only grows
// during a capture, and what it has gained since it was last told is told once. Pure.
#pragma once

#include <cstdint>

namespace lost_audio {

// What one count has newly lost.
struct News {
    std::uint64_t frames;  // [frames]; 0 when there is nothing to tell
    double ms;             // the same at the capture's rate [ms]
};

// `frames` at `rate` [frames/s] [ms]; 0 without a rate.
constexpr double Milliseconds(std::uint64_t frames, std::uint32_t rate) {
    return rate == 0 ? 0.0 : 1000.0 * static_cast<double>(frames) / rate;
}

// The news of a count [frames] of which `told` [frames] have been told, at `rate`; `told`
// catches up with the count. A count that has not grown tells nothing.
constexpr News Take(std::uint64_t counted, std::uint64_t& told, std::uint32_t rate) {
    if (counted <= told) return {0, 0.0};
    const std::uint64_t frames = counted - told;
    told = counted;
    return {frames, Milliseconds(frames, rate)};
}

}  // namespace lost_audio
