// SPDX-License-Identifier: GPL-3.0-or-later
// How much a track file can take before its 32-bit RIFF size runs out. Pure.
#pragma once

#include <cstdint>

namespace track_file {

// The largest RIFF size (file length - 8) the header can state [bytes].
inline constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFu;

// RIFF size of the finished file: what precedes the samples after the RIFF header
// (dataOffset - 8: "WAVE", the format chunk, the data chunk's header), the samples and a
// pad byte after an odd count.
constexpr std::uint64_t FinalRiffSize(std::uint64_t dataOffset, std::uint64_t dataBytes) {
    return dataOffset - 8 + dataBytes + (dataBytes & 1);
}

// Whether `more` sample bytes can still be appended without the finished file passing
// maxRiffSize.
constexpr bool Fits(std::uint64_t dataOffset, std::uint64_t dataBytes, std::uint64_t more,
                    std::uint64_t maxRiffSize) {
    return FinalRiffSize(dataOffset, dataBytes + more) <= maxRiffSize;
}

}  // namespace track_file
