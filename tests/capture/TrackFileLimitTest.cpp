// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/TrackFileLimit.h"

#include <gtest/gtest.h>

namespace {

// Pins the largest data size on both sides: the RIFF size is the header less 8, plus data padded
// to even, so 0xFFFFFFDA bytes fit behind 44.
TEST(TrackFileLimit, LastBytesThatFitUnderTheRiffLimit) {
    using track_file::Fits;
    using track_file::kMaxRiffSize;
    // The sum decides: the last two rows differ by one byte held.
    struct Row {
        std::uint64_t dataBytes, more;
        bool fits;
    } rows[] = {
        {0, 0, true},
        {0, 0xFFFFFFDA, true},   // RIFF size 0xFFFFFFFE
        {0, 0xFFFFFFDB, false},  // odd: its pad byte would make 2^32
        {0xFFFFFFD9, 0, true},   // odd, padded to 0xFFFFFFFE
        {0xFFFFFFDA, 1, false},
        {0xFFFFFFDA - 88200, 88200, true},
        {0xFFFFFFDA - 88199, 88200, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Fits(44, row.dataBytes, row.more, kMaxRiffSize), row.fits)
            << row.dataBytes << " + " << row.more;
    }
    // 44 - 8 + 4001 + 1 pad byte = 4038.
    EXPECT_EQ(track_file::FinalRiffSize(44, 4001), 4038u);
}

}  // namespace
