// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/MeterGeometry.h"

#include <gtest/gtest.h>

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
