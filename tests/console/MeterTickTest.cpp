// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/MeterTick.h"

#include <gtest/gtest.h>

namespace {

// Pins the per-tick meter arithmetic at its rounding and timing boundaries, using plain integers
// and no audio device. Means and peaks are scaled against a full-scale value, and zero full scale
// must give 0. Bar and hold carry state between ticks, so those tests feed each result into the
// next call and depend on call order.
TEST(MeterTick, SoundThresholdAtSensitivity10) {
    struct Case {
        int meanL, meanR;
        bool sound;
    };
    // The levels fit sensitivity * 200 * mean / full scale, truncated: 164 gives 10.01, so 10,
    // while 163 gives 9.95, so 9. The channel sum decides: 20 is sound, 19 is not.
    const Case cases[] = {
        {164, 164, true},   // 10 + 10
        {163, 163, false},  // 9 + 9
        {200, 128, false},  // each channel truncated alone: 12 + 7
        {0, 328, true},     // 0 + 20
        {0, 0, false},
    };
    for (const Case& c : cases) {
        const int l = meter::NoiseLevel(10, c.meanL, 32768);
        const int r = meter::NoiseLevel(10, c.meanR, 32768);
        EXPECT_EQ(meter::IsSound(l, r), c.sound) << c.meanL << "," << c.meanR;
    }
    // 8-bit full scale, and a snapshot taken before any buffer (full scale 0).
    EXPECT_EQ(meter::NoiseLevel(20, 128, 128), 4000);
    EXPECT_EQ(meter::NoiseLevel(10, 0, 0), 0);
    EXPECT_EQ(meter::PeakSegments(5, 0), 0);
}

TEST(MeterTick, SplitIsDueAfterTheGap) {
    struct Case {
        int gap, firstDueTick;
    };
    // Checking the tick before as well catches a split that comes early.
    for (const Case c : {Case{1, 3}, Case{10, 14}, Case{20, 27}}) {
        EXPECT_FALSE(meter::SplitDue(c.firstDueTick - 1, c.gap)) << c.gap;
        EXPECT_TRUE(meter::SplitDue(c.firstDueTick, c.gap)) << c.gap;
    }
}

TEST(MeterTick, PeakSegmentsSpanZeroToTwenty) {
    EXPECT_EQ(meter::PeakSegments(0, 32768), 0);
    EXPECT_EQ(meter::PeakSegments(32768, 32768), 20);
    // 1638 * 20 / 32768 is 0.9998 and truncates to 0; 1639 is the first peak to light a segment.
    EXPECT_EQ(meter::PeakSegments(1638, 32768), 0);
    EXPECT_EQ(meter::PeakSegments(1639, 32768), 1);
    EXPECT_EQ(meter::PeakSegments(128, 128), 20);
    EXPECT_EQ(meter::PeakSegments(127, 128), 19);
}

TEST(MeterTick, BarRisesAtOnceAndFallsOneSegmentATick) {
    int bar = 0;
    bar = meter::NextBar(20, bar);
    EXPECT_EQ(bar, 20);
    for (int expected = 19; expected >= 0; --expected) {
        bar = meter::NextBar(0, bar);
        EXPECT_EQ(bar, expected);
    }
    EXPECT_EQ(meter::NextBar(0, bar), 0);
    // A steady level alternates between v and v - 1.
    EXPECT_EQ(meter::NextBar(12, 12), 11);
    EXPECT_EQ(meter::NextBar(12, 11), 12);
}

TEST(MeterTick, HoldStaysForItsTickAndFiveMore) {
    meter::Hold hold{0, 0};
    hold = meter::NextHold(15, hold);  // set
    EXPECT_EQ(hold.segment, 15);
    // These five lower levels must leave the marker alone; the sixth call finds the hold run out.
    for (int tick = 1; tick <= 5; ++tick) {
        hold = meter::NextHold(3, hold);
        EXPECT_EQ(hold.segment, 15) << "tick " << tick;
    }
    hold = meter::NextHold(3, hold);  // renewed from the lower level
    EXPECT_EQ(hold.segment, 3);
    EXPECT_EQ(hold.ticksLeft, 5);
    hold = meter::NextHold(4, hold);  // a higher level replaces it at once
    EXPECT_EQ(hold.segment, 4);
}

}  // namespace
