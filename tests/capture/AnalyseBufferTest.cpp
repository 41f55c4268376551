// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/AnalyseBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// Names the form in failure messages.
void PrintTo(const AnalyseForm& form, std::ostream* os) {
    *os << form.name;
}

namespace {

// The dependent fields are worked out from the arguments: 16-bit stereo gives 2 * 16 / 8 = 4 bytes
// a frame and 32000 bytes a second. The division is exact for the whole-byte sample sizes used
// here.
WAVEFORMATEX Pcm(WORD channels, WORD bits) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, 8000, align * 8000u, align, bits, 0};
}

const WAVEFORMATEX kMono8 = Pcm(1, 8);
const WAVEFORMATEX kStereo8 = Pcm(2, 8);
const WAVEFORMATEX kMono16 = Pcm(1, 16);
const WAVEFORMATEX kStereo16 = Pcm(2, 16);

// 16-bit samples as little-endian bytes.
std::vector<BYTE> S16(std::initializer_list<int> samples) {
    std::vector<BYTE> bytes;
    for (int s : samples) {
        // Low byte first, and masking gives negative samples their two's complement bytes: -200
        // becomes 0x38, 0xFF.
        bytes.push_back(static_cast<BYTE>(s & 0xFF));
        bytes.push_back(static_cast<BYTE>((s >> 8) & 0xFF));
    }
    return bytes;
}

struct Case {
    std::string name;
    WAVEFORMATEX wfx;
    std::vector<BYTE> bytes;
    DWORD recorded;  // may be less than bytes.size()
    // In order: left peak, right peak, left mean, right mean, all magnitudes. The 8-bit stereo
    // bytes 0, 128, 128, 200 make frames of magnitude (128, 0) and (0, 72), hence peaks 128 and
    // 72, means 64 and 36.
    BufferLevels expected;
};

// Means drop their fraction: magnitudes 100, 300 and 5 add up to 405 and give 135, while 127 and 0
// give 63. Only whole frames inside the recorded count may matter: 6 bytes of 16-bit stereo hold
// one 4-byte frame, so the 30000 behind it must leave no trace.
std::vector<Case> Cases() {
    const std::vector<BYTE> silence8(100, 128);
    // 8-bit samples are unsigned around 128, so byte 0 has magnitude 128, one more than byte 255
    // can reach.
    const std::vector<BYTE> full8(100, 0);
    return {
        {"8-bit silence", kMono8, silence8, 100, {0, 0, 0, 0}},
        {"8-bit zero bytes are full scale", kMono8, full8, 100, {128, 128, 128, 128}},
        {"8-bit 255 is 127", kMono8, {255, 128}, 2, {127, 127, 63, 63}},
        {"16-bit -32768 is 32768", kMono16, S16({-32768, 0}), 4, {32768, 32768, 16384, 16384}},
        {"16-bit positive full scale", kMono16, S16({32767}), 2, {32767, 32767, 32767, 32767}},
        {"mono mirrors left into right", kMono16, S16({-100, 300, -5}), 6, {300, 300, 135, 135}},
        {"stereo with silent right",
         kStereo16,
         S16({-20000, 0, 10000, 0}),
         8,
         {20000, 0, 15000, 0}},
        {"stereo 8-bit channels apart", kStereo8, {0, 128, 128, 200}, 4, {128, 72, 64, 36}},
        {"mean truncates", kMono16, S16({1, 2}), 4, {2, 2, 1, 1}},
        {"trailing partial frame ignored",
         kStereo16,
         S16({100, -200, 30000, 30000}),
         6,
         {100, 200, 100, 200}},
        {"recorded count below the buffer length", kMono8, {0, 0, 0, 128}, 1, {128, 128, 128, 128}},
        {"zero recorded bytes", kStereo16, S16({-32768, -32768}), 0, {0, 0, 0, 0}},
        {"less than one frame", kStereo16, S16({-32768, -32768}), 3, {0, 0, 0, 0}},
        {"24-bit is not measured", Pcm(1, 24), {0, 0, 0x80}, 3, {0, 0, 0, 0}},
        {"three channels are not measured", Pcm(3, 8), {0, 0, 0}, 3, {0, 0, 0, 0}},
    };
}

TEST(AnalyseBuffer, TableOfCases) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The scalar form has to meet fixed figures here, since the random-buffer test takes its
        // results as the reference for the other forms.
        EXPECT_EQ(AnalyseBufferScalar(c.bytes.data(), c.recorded, c.wfx), c.expected);
        EXPECT_EQ(AnalyseBuffer(c.bytes.data(), c.recorded, c.wfx), c.expected);
    }
}

// Each vector form on its own, whichever AnalyseBuffer picks on this CPU.
class AnalyseFormTest : public testing::TestWithParam<AnalyseForm> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so instructions this CPU does not
        // have are never executed.
        if (!GetParam().runsHere) GTEST_SKIP() << "this CPU lacks " << GetParam().name;
    }
};

TEST_P(AnalyseFormTest, TableOfCases) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetParam().analyse(c.bytes.data(), c.recorded, c.wfx), c.expected);
    }
}

// The form against the reference: every format, lengths on and off the vector step and
// the frame, random samples plus the extremes, at an aligned and an odd address.
TEST_P(AnalyseFormTest, MatchesReferenceOnRandomBuffers) {
    // The fixed seed repeats the same bytes on every run, so a failing length and format can be
    // reproduced.
    std::mt19937 random(7);
    for (const WAVEFORMATEX& wfx : {kMono8, kStereo8, kMono16, kStereo16}) {
        for (DWORD size : {1u, 2u, 3u, 31u, 32u, 33u, 63u, 64u, 65u, 4000u, 11025u, 88200u}) {
            std::vector<BYTE> bytes(size);
            for (BYTE& b : bytes) b = static_cast<BYTE>(random());
            // Sprinkle the largest magnitudes (byte 0, sample 0x8000) and the centre.
            for (DWORD i = 0; i + 1 < size; i += 37) {
                bytes[i] = i % 2 ? 0x00 : 0x80;
                bytes[i + 1] = 0x80;
            }
            SCOPED_TRACE(testing::Message() << wfx.nChannels << " ch " << wfx.wBitsPerSample
                                            << " bit, " << size << " bytes");
            const BufferLevels reference = AnalyseBufferScalar(bytes.data(), size, wfx);
            EXPECT_EQ(GetParam().analyse(bytes.data(), size, wfx), reference);
            // One spare byte in front moves the same data to an odd address; a form that relied on
            // aligned loads would fail here, and the levels must not change.
            std::vector<BYTE> shifted(size + 1);
            std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
            EXPECT_EQ(GetParam().analyse(shifted.data() + 1, size, wfx), reference);
        }
    }
}

// Larger than any capture buffer, at full scale throughout: the vector lanes' partial
// sums must be emptied before they wrap.
TEST_P(AnalyseFormTest, LongFullScaleBufferDoesNotWrap) {
    const std::vector<BYTE> loud16 = [] {
        std::vector<BYTE> b(8u << 20);
        // Only the high bytes are set, making each sample 0x8000. In mono that is 2^22 samples of
        // magnitude 2^15, a sum of 2^37, well beyond 32 bits.
        for (std::size_t i = 1; i < b.size(); i += 2) b[i] = 0x80;  // -32768
        return b;
    }();
    // Each byte has magnitude 128, so an unsigned 16-bit partial sum would wrap after 512 of them.
    const std::vector<BYTE> loud8(1u << 20, 0);
    // With every sample equally loud the mean equals the peak, so a lost carry shows up as a lower
    // mean.
    const BufferLevels full16{32768, 32768, 32768, 32768}, full8{128, 128, 128, 128};
    const Analyser analyse = GetParam().analyse;
    EXPECT_EQ(analyse(loud16.data(), static_cast<DWORD>(loud16.size()), kStereo16), full16);
    EXPECT_EQ(analyse(loud16.data(), static_cast<DWORD>(loud16.size()), kMono16), full16);
    EXPECT_EQ(analyse(loud8.data(), static_cast<DWORD>(loud8.size()), kStereo8), full8);
    EXPECT_EQ(analyse(loud8.data(), static_cast<DWORD>(loud8.size()), kMono8), full8);
}

INSTANTIATE_TEST_SUITE_P(Forms, AnalyseFormTest,
                         testing::ValuesIn(AnalyseForms().begin(), AnalyseForms().end()),
                         [](const testing::TestParamInfo<AnalyseForm>& form) {
                             // The form's name becomes part of the test name, so it must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(form.param.name);
                         });

// Every architecture has the portable form, and AnalyseBuffer runs one that this CPU
// can execute.
TEST(AnalyseBuffer, RunsAFormThisCpuHas) {
    bool portable = false, chosenRuns = false;
    for (const AnalyseForm& f : AnalyseForms()) {
        portable = portable || (std::string(f.name) == "portable" && f.runsHere);
        // chosenRuns also stays false when the reported name matches no listed form, so the check
        // below covers that too.
        if (std::string(f.name) == AnalyseBufferFormName()) chosenRuns = f.runsHere;
    }
    EXPECT_TRUE(portable);
    EXPECT_TRUE(chosenRuns) << AnalyseBufferFormName();
#if defined(__x86_64__)
    EXPECT_STRNE(AnalyseBufferFormName(), "portable") << "x86-64 always has SSE2";
#endif
}

}  // namespace
