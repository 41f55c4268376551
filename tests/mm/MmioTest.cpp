// The RIFF writer on its own: chunk headers, sizes rewritten or committed, pad bytes.
#include "platform/mm/Mmio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

namespace {

std::vector<BYTE> Bytes(std::initializer_list<std::string> parts) {
    std::vector<BYTE> out;
    for (const std::string& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Le32s(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

TEST(Mmio, WritesChunksAndEndsThemWithTheirSizesAndPad) {
    TempDir dir;
    const std::string path = dir.File("chunks.riff");
    HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    EXPECT_EQ(riff.dwDataOffset, 8u);

    // An odd chunk whose header said 0: its size is rewritten and a pad byte follows.
    MMCKINFO odd{mmioFOURCC('a', 'b', 'c', ' '), 0, 0, 0, 0};
    ASSERT_EQ(mmioCreateChunk(h, &odd, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(odd.dwDataOffset, 20u);
    ASSERT_EQ(mmioWrite(h, "12", 2), 2);
    // Committed while still open: the file tells what it holds so far.
    ASSERT_EQ(mmioCommitSize(h, &odd), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioCommitSize(h, &riff), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadBytes(path), Bytes({"RIFF", Le32s(14), "TEST", "abc ", Le32s(2), "12"}));
    ASSERT_EQ(mmioWrite(h, "3", 1), 1);
    ASSERT_EQ(mmioAscend(h, &odd, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(odd.cksize, 3u);

    // An even chunk whose header was right from the start.
    MMCKINFO even{mmioFOURCC('x', 'y', ' ', ' '), 2, 0, 0, 0};
    ASSERT_EQ(mmioCreateChunk(h, &even, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioWrite(h, "45", 2), 2);
    ASSERT_EQ(mmioAscend(h, &even, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.cksize, 4u + 12 + 10);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    EXPECT_EQ(ReadBytes(path), Bytes({"RIFF", Le32s(26), "TEST", "abc ", Le32s(3), "123",
                                      std::string(1, '\0'), "xy  ", Le32s(2), "45"}));
}

TEST(Mmio, OpenTruncatesAnExistingFileAndOffersOnlyCreateAndWrite) {
    TempDir dir;
    const std::string path = dir.File("old.wav");
    std::ofstream(path) << "old contents";
    HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadBytes(path).size(), 0u);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    EXPECT_EQ(mmioOpenA(path.c_str(), nullptr, MMIO_WRITE), nullptr);
    EXPECT_EQ(mmioOpenA(dir.File("no/such/dir.wav").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE),
              nullptr);
}

}  // namespace
