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

}  // namespace
