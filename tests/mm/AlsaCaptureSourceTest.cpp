// SPDX-License-Identifier: GPL-3.0-or-later
// AlsaCaptureSource against a plugin that fails as a sound server's plugin does
// (ServerPcmPlugin.cpp): an overrun is recovered from, a server gone fails for good with
// a reason that is not an overrun, whichever way the plugin shows it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mm/AlsaCaptureSource.h"
#include "tests/support/TempDir.h"

namespace {

constexpr long kFramesBeforeFault = 4410;

// ALSA's "default" is the test plugin with this fault, for the test's life.
class ServerPcm {
public:
    ServerPcm(const TempDir& dir, const std::string& fault) {
        const std::string path = dir.File("asound-server.conf");
        std::ofstream(path) << "pcm_type.tuvlan_server { lib \"" TUVLAN_SERVER_PCM_PLUGIN "\" }\n"
                            << "pcm.!default { type tuvlan_server frames " << kFramesBeforeFault
                            << " fault \"" << fault << "\" }\n";
        if (const char* old = std::getenv("ALSA_CONFIG_PATH")) previous_ = old;
        ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    ~ServerPcm() {
        if (previous_.empty())
            ::unsetenv("ALSA_CONFIG_PATH");
        else
            ::setenv("ALSA_CONFIG_PATH", previous_.c_str(), 1);
    }

private:
    std::string previous_;
};

WAVEFORMATEX Cd() {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = 44100 * 4;
    return wfx;
}

// Reads as the wave input's reader does (Wait when nothing is ready) until a read fails:
// the frames read before, and the failure.
struct Outcome {
    long frames = 0;
    long error = 0;
};
Outcome ReadUntilFailure(AlsaCaptureSource& source, long frameLimit) {
    std::vector<char> buffer(4410 * 4);
    Outcome out;
    for (int i = 0; i < 10000 && out.frames < frameLimit; ++i) {
        const long n = source.Read(buffer.data(), 4410);
        if (n > 0) {
            out.frames += n;
        } else if (n == -EAGAIN || n == 0) {
            source.Wait();
        } else {
            out.error = n;
            return out;
        }
    }
    return out;
}

struct GoneCase {
    const char* fault;
    long error;  // what the source fails with for good
};

class ServerGoneTest : public ::testing::TestWithParam<GoneCase> {};

// PipeWire's own plugin shows its server gone as an overrun on every read and lets the
// PCM be prepared again on the dead connection; taken for an overrun, the reader went round
// Recover for ever, never telling the loss.
TEST_P(ServerGoneTest, FailsForGoodWithAReasonThatIsNoOverrun) {
    TempDir dir;
    ServerPcm server(dir, GetParam().fault);
    AlsaCaptureSource source;
    ASSERT_EQ(source.Open(Cd()), 0);
    ASSERT_EQ(source.Start(), 0);

    const Outcome first = ReadUntilFailure(source, 10 * kFramesBeforeFault);
    EXPECT_EQ(first.frames, kFramesBeforeFault);
    EXPECT_EQ(first.error, GetParam().error);
    // Recovering is refused with the same reason, and nothing comes afterwards.
    EXPECT_EQ(source.Recover(-EPIPE), GetParam().error);
    const Outcome after = ReadUntilFailure(source, kFramesBeforeFault);
    EXPECT_EQ(after.frames, 0);
    EXPECT_EQ(after.error, GetParam().error);

    // Opened afresh, the source tries again.
    ASSERT_EQ(source.Open(Cd()), 0);
    ASSERT_EQ(source.Start(), 0);
    EXPECT_EQ(ReadUntilFailure(source, 10 * kFramesBeforeFault).frames, kFramesBeforeFault);
}

INSTANTIATE_TEST_SUITE_P(Plugins, ServerGoneTest,
                         ::testing::Values(GoneCase{"pipewire", -ECONNRESET},
                                           GoneCase{"pulse", -EIO}),
                         [](const auto& param) { return std::string(param.param.fault); });

// An overrun is still one: reported as such, recovered from, and the frames flow again.
TEST(AlsaCaptureSourceTest, AnOverrunIsRecoveredFrom) {
    TempDir dir;
    ServerPcm server(dir, "overrun");
    AlsaCaptureSource source;
    ASSERT_EQ(source.Open(Cd()), 0);
    ASSERT_EQ(source.Start(), 0);

    const Outcome first = ReadUntilFailure(source, 10 * kFramesBeforeFault);
    EXPECT_EQ(first.frames, kFramesBeforeFault);
    ASSERT_EQ(first.error, -EPIPE);
    ASSERT_EQ(source.Recover(-EPIPE), 0);
    const Outcome after = ReadUntilFailure(source, 3 * kFramesBeforeFault);
    EXPECT_GE(after.frames, 3 * kFramesBeforeFault);
    EXPECT_EQ(after.error, 0);
}

}  // namespace
