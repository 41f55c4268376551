// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/NextTrackName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how a recording's file name and track counter advance together, one table row per case. A
// number at the end of the stem takes precedence over the counter, which is used only when the
// stem has no trailing digits. Only .wav, in any case, counts as an extension, so the 3 in
// "take.mp3" is itself the number to raise.
struct NamingCase {
    const char* name;
    int trackNo;
    const char* expectedName;
    int expectedTrackNo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NamingCase.
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << (*c.name ? c.name : "empty name") << " after " << c.trackNo << " gives "
        << c.expectedName;
}

class NextTrackNameTest : public testing::TestWithParam<NamingCase> {};

TEST_P(NextTrackNameTest, InsertsTheNextNumber) {
    const NamingCase& c = GetParam();
    const TrackName next = NextTrackName(CString(c.name), c.trackNo);
    // Converting to std::string compares the text; two char pointers would be compared by address.
    EXPECT_EQ(std::string(static_cast<LPCTSTR>(next.name)), c.expectedName);
    EXPECT_EQ(next.trackNo, c.expectedTrackNo);
}

// Only the last three digits are raised: "Track1234" keeps "1" and turns 234 into 235. A carry
// widens the name, so "Track1999" becomes "Track1" plus 1000.
INSTANTIATE_TEST_SUITE_P(
    Names, NextTrackNameTest,
    testing::Values(
        NamingCase{"C:\\rec\\Track.wav", 0, "C:\\rec\\Track001.wav", 1},
        NamingCase{"/home/me/rec/Track.wav", 0, "/home/me/rec/Track001.wav", 1},
        NamingCase{"Track001.wav", 41, "Track002.wav", 2},  // the name's number wins
        NamingCase{"Song 12.WAV", 0, "Song 013.WAV", 13},   // extension keeps its case
        NamingCase{"Track1234.wav", 0, "Track1235.wav", 235},
        NamingCase{"Track999.wav", 0, "Track1000.wav", 1000},
        NamingCase{"Track1000.wav", 1000, "Track1001.wav", 1},
        NamingCase{"Track1999.wav", 0, "Track11000.wav", 1000}, NamingCase{"rec7", 0, "rec008", 8},
        NamingCase{"take.aif", 0, "take.aif001", 1}, NamingCase{"take.mp3", 0, "take.mp004", 4},
        NamingCase{"a.b.wav", 0, "a.b001.wav", 1},
        NamingCase{"old.dir\\file", 0, "old.dir\\file001", 1},
        NamingCase{"old.dir/file", 5, "old.dir/file006", 6}, NamingCase{"", 0, "001", 1},
        NamingCase{"Track.wav", 7, "Track008.wav", 8},  // no digits: the count goes on
        // Multibyte names: the number goes before ".wav", the characters stay whole.
        NamingCase{"録音/曲.wav", 0, "録音/曲001.wav", 1},
        NamingCase{"テープ２.wav", 0, "テープ２001.wav", 1},  // a full-width digit is no digit
        NamingCase{"曲.WaV", 2, "曲003.WaV", 3}));

}  // namespace
