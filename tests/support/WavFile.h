// SPDX-License-Identifier: GPL-3.0-or-later
// Reading back what a test wrote: the raw bytes, little-endian fields, and what two
// independent readers (Python's wave module and sox's soxi) make of a WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsys/WinTypes.h"

std::vector<BYTE> ReadBytes(const std::string& path);
std::uint32_t Le32(const std::vector<BYTE>& bytes, std::size_t at);
std::uint16_t Le16(const std::vector<BYTE>& bytes, std::size_t at);

struct WavInfo {
    long rate = 0;  // [frames/s]
    long channels = 0;
    long bits = 0;  // per sample
    long frames = 0;
    std::string error;  // the reader's complaint, if it had one

    friend bool operator==(const WavInfo&, const WavInfo&) = default;
};
WavInfo PythonWavInfo(const std::string& path);
WavInfo SoxiWavInfo(const std::string& path);

// Bytes that depend only on their position, so that any stretch of a stream can be made
// again and a misplaced, lost or repeated stretch shows.
std::vector<BYTE> Pattern(std::size_t offset, std::size_t count);
