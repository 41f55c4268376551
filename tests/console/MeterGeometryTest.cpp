// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/MeterGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(MeterGeometry, SegmentsOfANinetyPixelFrame) {
    const CRect frame(100, 50, 190, 74);  // 90 x 24
    const int expectedStarts[] = {3,  7,  11, 15, 20, 24, 28, 33, 37, 41,
                                  45, 50, 54, 58, 63, 67, 71, 75, 80, 84};
    for (int i = 0; i < 20; ++i) {
        const CRect s = meter::SegmentRect(frame, i);
        EXPECT_EQ(s.left - frame.left, expectedStarts[i]) << i;
        EXPECT_EQ(s.Width(), 3) << i;
        EXPECT_EQ(s.top, 50 + 4);
        EXPECT_EQ(s.bottom, 74 - 4);
    }
}

// On a scaled screen the frame is taken to device pixels and laid out there: every segment
// as wide as the next, gaps a device pixel apart at most, and the window pixels each one
// touches cover it (what the tick invalidates). At 1 nothing moves.
TEST(MeterGeometry, DevicePixelLayoutAtEveryScale) {
    const CRect frame(233, 203, 368, 229);  // the left meter's frame at 100 %
    for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        const CRect device = meter::ToDevice(frame, ratio);
        int minGap = 1 << 20, maxGap = 0;
        for (int i = 0; i < 20; ++i) {
            const CRect s = meter::SegmentRect(device, i);
            EXPECT_EQ(s.Width(), meter::SegmentRect(device, 0).Width()) << ratio << " " << i;
            if (i > 0) {
                const int gap = s.left - meter::SegmentRect(device, i - 1).right;
                minGap = std::min(minGap, gap);
                maxGap = std::max(maxGap, gap);
            }
            const CRect covered = meter::Covering(s, ratio);
            EXPECT_LE(covered.left * ratio, s.left) << ratio << " " << i;
            EXPECT_GE(covered.right * ratio, s.right) << ratio << " " << i;
            EXPECT_GT((covered.left + 1) * ratio, s.left) << ratio << " " << i;  // no wider
            if (ratio == 1.0) {
                EXPECT_EQ(s, meter::SegmentRect(frame, i)) << i;
            }
        }
        EXPECT_LE(maxGap - minGap, 1) << ratio;
        EXPECT_GT(minGap, 0) << ratio;
    }
    EXPECT_EQ(meter::LampRect(meter::ToDevice(frame, 1.0), meter::LampInset(1.0)),
              meter::LampRect(frame));
    EXPECT_EQ(meter::LampInset(1.25), 4);  // 3.75
    EXPECT_EQ(meter::LampInset(1.5), 5);   // 4.5, rounded up
    EXPECT_EQ(meter::LampInset(2.0), 6);
}

TEST(MeterGeometry, LitSegmentsAndMarkers) {
    struct Case {
        int count, hold;
        const char* lit;  // one character per segment
    };
    const Case cases[] = {
        {12, 0, "11111111111100000000"}, {3, 15, "11100000000000010000"},
        {5, 5, "11111100000000000000"},   // the marker sits just above the bar
        {35, 0, "11111111111111111111"},  // noise display past full scale
        {0, 20, "00000000000000000000"},  // a hold of 20 shows no marker
        {0, 0, "00000000000000000000"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(meter::SegmentLit(i, c.count, c.hold), c.lit[i] == '1')
                << "count " << c.count << " hold " << c.hold << " segment " << i;
        }
    }
}

TEST(MeterGeometry, ColoursByZone) {
    EXPECT_EQ(meter::SegmentColour(9, 10, 0), RGB(0, 255, 0));
    EXPECT_EQ(meter::SegmentColour(10, 10, 0), RGB(96, 96, 0));
    EXPECT_EQ(meter::SegmentColour(16, 17, 0), RGB(255, 255, 0));
    EXPECT_EQ(meter::SegmentColour(17, 17, 0), RGB(96, 0, 0));
    EXPECT_EQ(meter::SegmentColour(19, 20, 0), RGB(255, 0, 0));
    EXPECT_EQ(meter::SegmentColour(0, 0, 0), RGB(0, 96, 0));
}

// WCAG contrast: the formula's own end points, and the meter's colours against a light and
// a dark window (#efefef and #353535), worked out by hand.
TEST(MeterGeometry, ContrastRatios) {
    struct Case {
        COLORREF a, b;
        double contrast;
    };
    const Case cases[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255), 21.0},  {RGB(255, 255, 255), RGB(0, 0, 0), 21.0},
        {RGB(53, 53, 53), RGB(53, 53, 53), 1.0},   {RGB(0, 96, 0), RGB(239, 239, 239), 6.83},
        {RGB(96, 0, 0), RGB(239, 239, 239), 12.2}, {RGB(0, 255, 0), RGB(239, 239, 239), 1.19},
        {RGB(0, 96, 0), RGB(53, 53, 53), 1.56},    {RGB(96, 96, 0), RGB(53, 53, 53), 1.85},
        {RGB(96, 0, 0), RGB(53, 53, 53), 1.14},    {RGB(255, 255, 255), RGB(53, 53, 53), 12.27},
    };
    for (const Case& c : cases) EXPECT_NEAR(meter::Contrast(c.a, c.b), c.contrast, 0.01);
}

TEST(MeterGeometry, DimColoursAreTheUnlitSegmentsAndTheSoundLamp) {
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(meter::IsDim(meter::SegmentColour(i, 0, 0))) << i;
        EXPECT_FALSE(meter::IsDim(meter::SegmentColour(i, 20, 0))) << i;
    }
    EXPECT_TRUE(meter::IsDim(meter::kLampSound));
    EXPECT_FALSE(meter::IsDim(meter::kLampQuiet));
}

}  // namespace
