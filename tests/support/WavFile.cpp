// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/WavFile.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

// Makes one shell word of any text: a quote inside closes the quoted stretch, adds an escaped
// quote and opens a new one, so a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command; its standard output and error, together.
std::string Run(const std::string& command) {
    // Stays empty if the pipe cannot be opened; the exit status is dropped, so callers judge
    // success by the text alone.
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        std::array<char, 512> chunk;
        while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), p))
            out.append(chunk.data(), n);
        ::pclose(p);
    }
    return out;
}

}  // namespace

std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<BYTE>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0xDEADBEEF;
    // The top byte is widened first because a BYTE promotes to signed int, where 0x80 or more
    // shifted by 24 would reach the sign bit. Bytes 44 AC 00 00 give 0xAC44, 44100.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t Le16(const std::vector<BYTE>& b, std::size_t at) {
    if (at + 2 > b.size()) return 0xDEAD;
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

WavInfo PythonWavInfo(const std::string& path) {
    const std::string out =
        Run("python3 -c 'import sys, wave\n"
            "w = wave.open(sys.argv[1])\n"
            "print(w.getframerate(), w.getnchannels(), 8 * w.getsampwidth(), w.getnframes())' " +
            Quote(path));
    WavInfo info;
    // Fewer than four numbers, as from a traceback, discards partial results and keeps the whole
    // output as the error.
    if (std::sscanf(out.c_str(), "%ld %ld %ld %ld", &info.rate, &info.channels, &info.bits,
                    &info.frames) != 4)
        info = {0, 0, 0, 0, out};
    return info;
}

WavInfo SoxiWavInfo(const std::string& path) {
    const std::string out = Run("soxi " + Quote(path));
    std::smatch m;
    WavInfo info;
    // A pattern that is not found leaves its field at 0.
    auto field = [&](const char* pattern, long* value) {
        if (std::regex_search(out, m, std::regex(pattern))) *value = std::stol(m[1]);
    };
    field(R"(Sample Rate\s*:\s*(\d+))", &info.rate);
    field(R"(Channels\s*:\s*(\d+))", &info.channels);
    field(R"(Precision\s*:\s*(\d+)-bit)", &info.bits);
    field(R"(=\s*(\d+)\s+samples)", &info.frames);
    if (info.rate == 0) info.error = out;
    return info;
}

std::vector<BYTE> Pattern(std::size_t offset, std::size_t count) {
    std::vector<BYTE> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Hashes the absolute position, so Pattern(100, 10) equals bytes 100 to 109 of Pattern(0,
        // 200).
        std::uint64_t x = (offset + i) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 29;
        bytes[i] = static_cast<BYTE>(x >> 24);
    }
    return bytes;
}
