// SPDX-License-Identifier: GPL-3.0-or-later
// CString: byte-counted UTF-8 with character-aware searches; clipping instead of errors.
#include <gtest/gtest.h>

#include "platform/winsys/String.h"
#include "platform/winsys/StringTable.h"

namespace {

// ch is a single byte, and expected is a byte offset into text, or -1 when nothing is found.
struct ReverseFindCase {
    const char* text;
    char ch;
    int expected;
};

// GoogleTest finds this overload by argument lookup and uses it to describe a case in its output.
void PrintTo(const ReverseFindCase& c, std::ostream* os) {
    // Plain char may be signed, and then '\xB2' would be negative and pass the test for ASCII
    // below. A lone byte from 0x80 up is not valid UTF-8, so it is printed in hex, and std::dec is
    // restored before the offset.
    const auto byte = static_cast<unsigned char>(c.ch);
    *os << (*c.text ? c.text : "empty text") << ", ";
    if (byte < 0x80) {
        *os << "'" << c.ch << "'";
    } else {
        *os << "byte 0x" << std::hex << std::uppercase << static_cast<int>(byte) << std::dec;
    }
    *os << " at " << c.expected;
}

class ReverseFindTest : public ::testing::TestWithParam<ReverseFindCase> {};

TEST_P(ReverseFindTest, FindsWholeCharactersOnly) {
    const ReverseFindCase& c = GetParam();
    // Offsets count bytes: in "録音/テープ.wav" two characters of three bytes each come before the
    // slash, so it is found at 6.
    EXPECT_EQ(CString(c.text).ReverseFind(c.ch), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReverseFindTest,
    ::testing::Values(ReverseFindCase{"Track.wav", '.', 5}, ReverseFindCase{"a.b.c", '.', 3},
                      ReverseFindCase{"noext", '.', -1}, ReverseFindCase{"", '.', -1},
                      // "曲" is E6 9B B2: its bytes are never found as characters.
                      ReverseFindCase{"曲.wav", '.', 3}, ReverseFindCase{"曲", '\xB2', -1},
                      ReverseFindCase{"曲", '\xE6', -1},
                      ReverseFindCase{"録音/テープ.wav", '/', 6}));

TEST(StringTest, SlicesClipToTheString) {
    const CString s("Track001.wav");
    EXPECT_EQ(s.Mid(5, 3), "001");
    EXPECT_EQ(s.Mid(8), ".wav");
    EXPECT_EQ(s.Mid(0, 100), s);
    // A negative count gives an empty string, while a negative start is moved to 0 and keeps its
    // count, so Mid(-3, 2) is the first two bytes.
    EXPECT_EQ(s.Mid(4, -1), "");
    EXPECT_EQ(s.Mid(100), "");
    EXPECT_EQ(s.Mid(-3, 2), "Tr");
}

TEST(StringTest, InsertAndDeleteReturnTheNewLength) {
    CString s("Track.wav");
    // Both calls return the length after the change: 9 + 3 = 12 here, then 12 - 3 = 9.
    EXPECT_EQ(s.Insert(5, "001"), 12);
    EXPECT_EQ(s, "Track001.wav");
    EXPECT_EQ(s.Delete(5, 3), 9);
    EXPECT_EQ(s, "Track.wav");
    EXPECT_EQ(s.Insert(100, '!'), 10);  // past the end appends
    EXPECT_EQ(s, "Track.wav!");
    // Index 9 is the '!', so a count of 100 is cut down to that one byte. A start past the end, as
    // in the next call, removes nothing.
    EXPECT_EQ(s.Delete(9, 100), 9);
    EXPECT_EQ(s.Delete(100), 9);
    EXPECT_EQ(s, "Track.wav");
}

TEST(StringTest, ComparesIgnoringAsciiCase) {
    EXPECT_EQ(CString(".WAV").CompareNoCase(".wav"), 0);
    // Shows that case is folded before ordering: by raw bytes 'a' (0x61) would come after 'B'
    // (0x42).
    EXPECT_LT(CString("a").CompareNoCase("B"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);
    EXPECT_EQ(CString("曲.Wav").CompareNoCase("曲.wAV"), 0);
    EXPECT_NE(CString("曲.wav").CompareNoCase("曲.wa"), 0);
}

TEST(StringTest, FormatsLikePrintfAtAnyLength) {
    CString s;
    s.Format("%s%03d%s", "Track", 7, ".wav");
    EXPECT_EQ(s, "Track007.wav");
    // Longer than a small fixed buffer would hold: 1000 letters and "-1" must come out as 1002
    // bytes, with the tail intact.
    const std::string longText(1000, 'x');
    s.Format("%s-%d", longText.c_str(), 1);
    EXPECT_EQ(s.GetLength(), 1002);
    EXPECT_EQ(s.Mid(1000), "-1");
}

TEST(StringTest, Converts) {
    const CString full("Track001.wav");
    EXPECT_STREQ(static_cast<LPCTSTR>(full), "Track001.wav");
    EXPECT_EQ(CString(std::string("Track")), "Track");
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_TRUE(CString(static_cast<LPCTSTR>(nullptr)).IsEmpty());
    EXPECT_EQ(CString("モノラル").GetLength(), 12);  // bytes, not characters
}

TEST(StringTest, LoadsRegisteredStringsOnly) {
    // The table is a shared instance, so this entry stays for later tests in the same process.
    // 64002 is left unregistered for the failing load.
    StringTable::Instance().Add(64001, "テスト(&T)");
    CString s("old");
    EXPECT_TRUE(s.LoadString(64001));
    EXPECT_EQ(s, "テスト(&T)");
    // A failed load empties the string instead of keeping the text loaded before.
    EXPECT_FALSE(s.LoadString(64002));
    EXPECT_TRUE(s.IsEmpty());
}

}  // namespace
