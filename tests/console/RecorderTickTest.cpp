// SPDX-License-Identifier: GPL-3.0-or-later
// The 200 ms tick through the real dialog: levels from the scripted input, every tick
// given by the test.
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/winsys/WinApp.h"
#include "tests/console/RecorderFixture.h"

namespace fs = std::filesystem;

namespace {

CWinApp g_app;

class RecorderTickTest : public RecorderFixture {
protected:
    // 8000 Hz 16-bit mono or stereo; the name numbered from Track001.wav when splitting.
    void StartRecording(int channels, bool split) {
        UseFormat({0, channels - 1, 1});
        SetName(dir_.File("Track.wav"));
        Check(IDC_AUTOSPLIT, split);
        Record();
        ASSERT_TRUE(dlg_->IsRecording());
    }
    void Loud() { FeedBuffer16(1, 8000, 8000); }
    void Quiet() { FeedBuffer16(1, 0, 0); }
    bool Exists(const char* name) const { return fs::exists(dir_.File(name)); }
};

TEST_F(RecorderTickTest, BeforeAnyBufferTheTickIsQuiet) {
    StartRecording(1, false);
    Tick();
    EXPECT_EQ(State().quietTicks, 1);
    EXPECT_EQ(State().idleTicks, 1);
    EXPECT_EQ(State().barL, 0);
    EXPECT_EQ(State().holdL, 0);
}

class SplitAfterGap : public RecorderTickTest,
                      public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SplitAfterGap, SplitsOnTheFirstDueTickAndNotSooner) {
    const auto [gap, dueTick] = GetParam();
    StartRecording(1, true);
    dlg_->SendDlgItemMessage(IDC_GAP, TBM_SETPOS, TRUE, gap);
    Loud();
    Tick();
    EXPECT_EQ(State().idleTicks, -1);
    Quiet();
    Tick(dueTick - 1);
    EXPECT_EQ(BoxText(), dir_.File("Track001.wav")) << "gap " << gap;
    EXPECT_EQ(State().quietTicks, dueTick - 1);
    Tick();
    EXPECT_EQ(BoxText(), dir_.File("Track002.wav"));
    // Named by its own thread once its header is on the disk.
    EXPECT_TRUE(PumpUntil([&] { return Exists("Track002.wav"); })) << "gap " << gap;
    EXPECT_EQ(State().quietTicks, 0);
    EXPECT_EQ(State().idleTicks, 0);
    EXPECT_TRUE(dlg_->IsRecording());  // the capture runs on
    // The finished track holds both buffers.
    EXPECT_EQ(SampleBytes(dir_.File("Track001.wav")).size(), 16000u);
    Click(IDC_STOP);
}

INSTANTIATE_TEST_SUITE_P(Gaps, SplitAfterGap,
                         testing::Values(std::pair{1, 3}, std::pair{10, 14}, std::pair{20, 27}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& row) {
                             return "Gap" + std::to_string(row.param.first);
                         });

TEST_F(RecorderTickTest, SilentNewFileStopsOnTheHundredAndFirstTick) {
    StartRecording(1, true);
    Quiet();
    Tick(100);
    EXPECT_TRUE(dlg_->IsRecording());
    EXPECT_EQ(State().idleTicks, 100);
    Tick();
    EXPECT_FALSE(dlg_->IsRecording());
    EXPECT_FALSE(source_->IsOpen());
    EXPECT_EQ(State().barL, 0);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(RecorderTickTest, OnceSoundWasHeardTheRecordingNeverStopsByItself) {
    for (bool split : {false, true}) {
        StartRecording(1, split);
        dlg_->SendDlgItemMessage(IDC_GAP, TBM_SETPOS, TRUE, 20);
        if (split) Check(IDC_AUTOSPLIT, false);  // switched off after RECORD...
        Loud();
        Tick();
        Click(IDC_SHOWNOISE);  // ...and the click's exchange takes it up
        Click(IDC_SHOWNOISE);
        Quiet();
        Tick(300);
        EXPECT_TRUE(dlg_->IsRecording()) << split;
        EXPECT_FALSE(Exists("Track002.wav")) << split;
        Click(IDC_STOP);
    }
}

TEST_F(RecorderTickTest, SoundThresholdOfTheTick) {
    struct Case {
        int channels, meanL, meanR;
        bool sound;
    };
    const Case cases[] = {
        {1, 164, 164, true},
        {1, 163, 163, false},
        {2, 200, 128, false},  // 12 + 7: each channel truncated on its own
        {2, 0, 328, true},
    };
    for (const Case& c : cases) {
        StartRecording(c.channels, false);
        FeedBuffer16(c.channels, c.meanL, c.meanR);
        Tick();
        EXPECT_EQ(State().idleTicks == -1, c.sound) << c.meanL << "/" << c.meanR;
        EXPECT_EQ(State().quietTicks, c.sound ? 0 : 1) << c.meanL << "/" << c.meanR;
        Click(IDC_STOP);
    }
}

TEST_F(RecorderTickTest, LoudTickAfterQuietRunClearsBothCounters) {
    StartRecording(1, false);
    Quiet();
    Tick(7);
    EXPECT_EQ(State().quietTicks, 7);
    EXPECT_EQ(State().idleTicks, 7);
    Loud();
    Tick();
    EXPECT_EQ(State().quietTicks, 0);
    EXPECT_EQ(State().idleTicks, -1);
    Click(IDC_STOP);
}

TEST_F(RecorderTickTest, BarRisesAtOnceAndHoldStaysSixTicks) {
    StartRecording(2, false);
    FeedBuffer16(2, 1000, 1000, 32767);  // peak 32767: 19 segments
    Tick();
    EXPECT_EQ(State().barL, 19);
    EXPECT_EQ(State().holdL, 19);
    FeedBuffer16(2, 1000, 1000, 8192);  // 5 segments
    for (int tick = 1; tick <= 5; ++tick) {
        Tick();
        EXPECT_EQ(State().barL, 19 - tick);
        EXPECT_EQ(State().holdL, 19) << "tick " << tick;
    }
    Tick();
    EXPECT_EQ(State().holdL, 5);  // renewed from the lower level
    EXPECT_EQ(State().barL, 13);
    EXPECT_EQ(State().barR, State().barL);
    Click(IDC_STOP);
}

// Each side from its own channel: a right meter computed from the left would fail here.
TEST_F(RecorderTickTest, LeftAndRightFollowTheirOwnChannels) {
    StartRecording(2, false);
    Feed(StereoFrames16(4000, 400, 2000, 32767, 8192));
    Tick();
    EXPECT_EQ(State().barL, 19);
    EXPECT_EQ(State().barR, 5);
    EXPECT_EQ(State().holdL, 19);
    EXPECT_EQ(State().holdR, 5);
    EXPECT_EQ(State().noiseL, 10 * 400 * 200 / 32768);   // 24
    EXPECT_EQ(State().noiseR, 10 * 2000 * 200 / 32768);  // 122
    Click(IDC_STOP);
}

TEST_F(RecorderTickTest, MonoGivesEqualChannels) {
    StartRecording(1, false);
    FeedBuffer16(1, 3000, 3000, 20000);
    Tick();
    EXPECT_GT(State().barL, 0);
    EXPECT_EQ(State().barL, State().barR);
    EXPECT_EQ(State().holdL, State().holdR);
    EXPECT_EQ(State().noiseL, State().noiseR);
    Click(IDC_STOP);
}

TEST_F(RecorderTickTest, NoiseSliderActsFromTheNextTickButNotOnTheOpenFilesGate) {
    Check(IDC_SKIPSILENCE, true);
    StartRecording(1, false);  // gate armed at sensitivity 10
    FeedBuffer16(1, 100, 100);
    Tick();
    EXPECT_EQ(State().quietTicks, 1);  // 6 + 6 at sensitivity 10

    dlg_->SendDlgItemMessage(IDC_NOISE, TBM_SETPOS, TRUE, 20);
    Tick();
    EXPECT_EQ(State().noiseL, 20 * 100 * 200 / 32768);  // 12
    EXPECT_EQ(State().idleTicks, -1);                   // 12 + 12 at sensitivity 20

    // Means of 200 open a gate at 20 but not the one armed at 10.
    FeedBuffer16(1, 200, 200);
    Click(IDC_STOP);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("Track.wav")));  // no sample passed the gate
}

// While a split's failure message is up, ticks go on with the quiet run still due; they
// start no second split and no second message.
TEST_F(RecorderTickTest, FailedSplitShowsOneMessageWhileTicksGoOn) {
    StartRecording(1, true);
    dlg_->SendDlgItemMessage(IDC_GAP, TBM_SETPOS, TRUE, 1);
    Loud();
    Tick();
    SetName(dir_.File("missing/Track.wav"));
    Quiet();
    onMessage_ = [this] { Tick(10); };
    Tick(3);
    EXPECT_EQ(messages_, std::vector<std::string>{kFileMessage});
    EXPECT_TRUE(dlg_->IsRecording());
    EXPECT_EQ(State().idleTicks, -1);  // no file, and so no automatic stop either
    EXPECT_EQ(State().quietTicks, 0);
    EXPECT_EQ(BoxText(), dir_.File("missing/Track002.wav"));
    onMessage_ = nullptr;
    Click(IDC_STOP);
}

// An input that stops delivering: once no frame has come for the stall time (100 ms here)
// the meters and the lamp show no input, and the ticks during the stall count nothing, so
// that neither a split nor the automatic stop is decided on the stale levels. Frames
// again, the ticks go on from them; the stall's time is in the lost-audio message at STOP.
TEST_F(RecorderTickTest, AStalledInputShowsNoInputAndDecidesNothing) {
    SetWaveInTiming({.stallAfter = std::chrono::milliseconds(100)});
    StartRecording(1, true);
    dlg_->SendDlgItemMessage(IDC_GAP, TBM_SETPOS, TRUE, 1);  // a split after 3 quiet ticks
    Loud();
    Tick();
    ASSERT_GT(State().barL, 0);
    // Nothing comes for longer than the half second that comes next, on the device's clock,
    // so that time is short of frames.
    source_->Advance(std::chrono::milliseconds(700));
    Tick(30);
    EXPECT_EQ(State().quietTicks, 0);
    EXPECT_EQ(State().idleTicks, -1);
    EXPECT_EQ(State().barL, 0);
    EXPECT_EQ(State().holdL, 0);
    EXPECT_EQ(State().noiseL, 0);
    EXPECT_FALSE(Exists("Track002.wav"));

    Quiet();
    Tick();
    EXPECT_EQ(State().quietTicks, 1);
    Click(IDC_STOP);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(kLostMessageEnd), std::string::npos) << messages_[0];
}

}  // namespace
