// SPDX-License-Identifier: GPL-3.0-or-later
// The RIFF writer on its own: chunk headers, sizes rewritten or committed, pad bytes, and
// the syncs that put a file and its name on stable storage.
#include "platform/mm/Mmio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/FaultySync.h"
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

HMMIO OpenForWriting(const std::string& path) {
    return mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
}

// A writeback error goes to one of two racing syncs only. Here the background sync gets it,
// after the completion has begun: completing the file (or, without that, closing it) must
// still fail.
TEST(MmioSync, BackgroundSyncFailingDuringCompletionFailsTheFile) {
    TempDir dir;
    for (const bool completeFirst : {true, false}) {
        SCOPED_TRACE(completeFirst ? "mmioSyncData, then mmioClose" : "mmioClose alone");
        FaultySync sync(FaultySync::Mode::kBackgroundBlocksThenFails, EIO);
        HMMIO h = OpenForWriting(dir.File("a.wav"));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(mmioWrite(h, "data", 4), 4);
        ASSERT_EQ(mmioSyncInBackground(h, 5), MMSYSERR_NOERROR);
        ASSERT_TRUE(sync.WaitForBlockedBackgroundSync(5000));
        if (completeFirst) {
            errno = 0;
            EXPECT_EQ(mmioSyncData(h), MMIOERR_CANNOTWRITE);
            EXPECT_EQ(errno, EIO);
            EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);  // told once, by the sync
        } else {
            errno = 0;
            EXPECT_EQ(mmioClose(h, 0), MMIOERR_CANNOTCLOSE);
            EXPECT_EQ(errno, EIO);
        }
        EXPECT_EQ(sync.FailedSyncs(), 1);
    }
}

TEST(MmioSync, CompletionFailsWhenItsOwnSyncFails) {
    TempDir dir;
    const FaultySync sync(FaultySync::Mode::kFailAll, ENOSPC);
    HMMIO h = OpenForWriting(dir.File("a.wav"));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(mmioSyncInBackground(h, 60000), MMSYSERR_NOERROR);  // never due
    errno = 0;
    EXPECT_EQ(mmioSyncData(h), MMIOERR_CANNOTWRITE);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

// Completed behind the writer: the call returns while the disk still holds the sync, the
// caller's thread syncs nothing, done comes once the file is synced and closed, and
// mmioClose then tells what the completion met.
TEST(MmioSync, CompletionInTheBackgroundTellsWhatItMet) {
    TempDir dir;
    const struct {
        FaultySync::Mode mode;
        MMRESULT result;
        int error;
    } rows[] = {
        {FaultySync::Mode::kSucceed, MMSYSERR_NOERROR, 0},
        {FaultySync::Mode::kFailAll, MMIOERR_CANNOTWRITE, EIO},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        FaultySync sync(row.mode, EIO);
        sync.HoldDataSyncs(std::chrono::seconds(10));
        const std::string path = dir.File("behind.riff");
        HMMIO h = OpenForWriting(path);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(mmioWrite(h, "12345", 5), 5);
        ASSERT_EQ(mmioSyncInBackground(h, 60000), MMSYSERR_NOERROR);
        std::atomic<bool> done{false};
        ASSERT_EQ(mmioCloseInBackground(h, [&done] { done = true; }), MMSYSERR_NOERROR);
        ASSERT_TRUE(sync.WaitForHeldSyncs(1, 5000));
        EXPECT_FALSE(done);
        sync.Release();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(done);
        errno = 0;
        EXPECT_EQ(mmioClose(h, 0), row.result);
        EXPECT_EQ(errno, row.error);
        EXPECT_EQ(sync.DataSyncsOnThisThread(), 0);
        EXPECT_EQ(ReadBytes(path), Bytes({"12345"}));
    }
}

// The file's name is put on stable storage once, in the directory it was created in: by
// the background sync when there is one (off the writer's thread), else at completion.
TEST(MmioSync, TheFilesDirectoryIsSyncedOnce) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    struct stat sub = {};
    ASSERT_EQ(::stat(dir.File("sub").c_str(), &sub), 0);
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "with a background sync" : "without");
        const FaultySync sync(FaultySync::Mode::kSucceed, 0);
        HMMIO h = OpenForWriting(dir.File("sub/a.wav"));
        ASSERT_NE(h, nullptr);
        if (background) {
            ASSERT_EQ(mmioSyncInBackground(h, 60000), MMSYSERR_NOERROR);
        }
        EXPECT_EQ(mmioSyncData(h), MMSYSERR_NOERROR);
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
        const std::vector<FaultySync::DirectorySync> synced = sync.DirectorySyncs();
        ASSERT_EQ(synced.size(), 1u);
        EXPECT_EQ(synced[0].dev, sub.st_dev);
        EXPECT_EQ(synced[0].ino, sub.st_ino);
        EXPECT_EQ(synced[0].background, background);
    }
}

// The background sync beside a writer that keeps writing and committing sizes, with the
// real syncs and a short period: what ThreadSanitizer checks, and the bytes all arrive.
TEST(MmioSync, BackgroundSyncRunsBesideTheWriter) {
    TempDir dir;
    const std::string path = dir.File("busy.riff");
    HMMIO h = OpenForWriting(path);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioSyncInBackground(h, 1), MMSYSERR_NOERROR);
    std::string written;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const std::string piece = std::to_string(i) + ",";
        ASSERT_EQ(mmioWrite(h, piece.data(), static_cast<LONG>(piece.size())),
                  static_cast<LONG>(piece.size()));
        written += piece;
        ASSERT_EQ(mmioCommitSize(h, &riff), MMSYSERR_NOERROR);
        EXPECT_EQ(mmioBackgroundSyncError(h), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSyncData(h), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    const auto size = static_cast<std::uint32_t>(4 + written.size());
    if (written.size() % 2 != 0) written += '\0';
    EXPECT_EQ(ReadBytes(path), Bytes({"RIFF", Le32s(size), "TEST", written}));
}

}  // namespace
