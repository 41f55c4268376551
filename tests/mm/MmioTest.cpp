// SPDX-License-Identifier: GPL-3.0-or-later
// The RIFF writer on its own: chunk headers, sizes rewritten or committed, pad bytes, held
// writes, the name a file takes once its first bytes are on the disk, and the syncs that
// put a file and its name on stable storage.
#include "platform/mm/Mmio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
    ASSERT_EQ(mmioPublish(h), MMSYSERR_NOERROR);  // named now: it is read as it grows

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

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A new file takes its name only when allowed (mmioPublish) or completed, after a sync of
// what was written; until then a file of that name is untouched, and a handle closed
// before leaves nothing behind. With O_TMPFILE, and with the hidden name that stands in
// for it where a file system has none.
TEST(Mmio, AFileTakesItsNameOnlyOnceAllowedAndSynced) {
    for (const bool tmpfile : {true, false}) {
        SCOPED_TRACE(tmpfile ? "O_TMPFILE" : "a hidden name");
        TempDir dir;
        const std::string path = dir.File("old.wav");
        std::ofstream(path) << "old contents";
        SetMmioNoTmpfileForTesting(!tmpfile);
        const FaultySync sync(FaultySync::Mode::kSucceed, 0);
        HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(mmioWrite(h, "new", 3), 3);
        EXPECT_EQ(ReadBytes(path), Bytes({"old contents"}));
        EXPECT_EQ(Listing(dir.path().string()).size(), tmpfile ? 1u : 2u);  // the hidden one
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(ReadBytes(path), Bytes({"old contents"}));
        EXPECT_EQ(Listing(dir.path().string()), std::vector<std::string>{"old.wav"});

        // Allowed: a sync, then the name, then its folder's sync.
        h = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(mmioWrite(h, "new", 3), 3);
        ASSERT_EQ(mmioPublish(h), MMSYSERR_NOERROR);
        EXPECT_EQ(ReadBytes(path), Bytes({"new"}));
        EXPECT_EQ(sync.DataSyncsEnded(), 1);
        ASSERT_EQ(sync.DirectorySyncs().size(), 1u);
        EXPECT_EQ(sync.DirectorySyncs()[0].dataSyncsBefore, 1);
        EXPECT_TRUE(mmioForgoName(h));  // too late: it has it
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(Listing(dir.path().string()), std::vector<std::string>{"old.wav"});

        // Forgone, even a completed file leaves nothing.
        h = mmioOpenA(dir.File("gone.wav").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(mmioForgoName(h));
        ASSERT_EQ(mmioComplete(h, {}), MMSYSERR_NOERROR);
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(Listing(dir.path().string()), std::vector<std::string>{"old.wav"});
        SetMmioNoTmpfileForTesting(false);
    }
}

// What an open of the name itself would refuse is refused alike, before anything is made;
// only MMIO_CREATE | MMIO_WRITE is offered.
TEST(Mmio, OpenRefusesWhatCannotBeWrittenAndOffersOnlyCreateAndWrite) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    const struct {
        std::string name;
        int error;
    } rows[] = {
        {dir.File("no/such/dir.wav"), ENOENT},
        {dir.File("folder"), EISDIR},
        {dir.File("folder/"), EISDIR},
        {dir.File(std::string(300, 'n') + ".wav"), ENAMETOOLONG},
        {"", ENOENT},
    };
    for (const auto& row : rows) {
        errno = 0;
        EXPECT_EQ(mmioOpenA(row.name.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE), nullptr)
            << row.name;
        EXPECT_EQ(errno, row.error) << row.name;
    }
    EXPECT_EQ(Listing(dir.path().string()), std::vector<std::string>{"folder"});
    EXPECT_EQ(mmioOpenA(dir.File("a.wav").c_str(), nullptr, MMIO_WRITE), nullptr);
}

HMMIO OpenForWriting(const std::string& path) {
    return mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
}

// Until n data syncs have ended.
bool PumpUntilSynced(const FaultySync& sync, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sync.DataSyncsEnded() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sync.DataSyncsEnded() >= n;
}

// Completing in the foreground: the file's thread is told, and mmioClose waits for it.
MMRESULT CompleteAndClose(HMMIO h) {
    if (const MMRESULT r = mmioComplete(h, {}); r != MMSYSERR_NOERROR) return r;
    return mmioClose(h, 0);
}

// A writeback error goes to one sync only. Here the thread's first sync gets it, while the
// completion is asked for, and the final sync succeeds: completing the file (or, without
// that, closing it) must still fail.
TEST(MmioSync, ASyncFailingDuringCompletionFailsTheFile) {
    TempDir dir;
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "mmioComplete, then mmioClose" : "mmioClose alone");
        FaultySync sync(FaultySync::Mode::kFirstFails, EIO);
        HMMIO h = OpenForWriting(dir.File("a.wav"));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(mmioWrite(h, "data", 4), 4);
        sync.HoldDataSyncs(std::chrono::seconds(10));
        ASSERT_EQ(mmioSyncInBackground(h, 5), MMSYSERR_NOERROR);
        ASSERT_TRUE(sync.WaitForHeldSyncs(1, 5000));
        std::thread release([&sync] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sync.Release();
        });
        errno = 0;
        if (complete) {
            EXPECT_EQ(CompleteAndClose(h), MMIOERR_CANNOTWRITE);
        } else {
            EXPECT_EQ(mmioClose(h, 0), MMIOERR_CANNOTCLOSE);
        }
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(sync.FailedSyncs(), 1);
        release.join();
    }
}

// Completed behind the writer: the call returns while the disk still holds the sync, the
// caller's thread syncs nothing, done comes once the file is synced and closed, and
// mmioClose then tells what the completion met. With no thread to be had (as the system
// refuses one, or runs out of memory for it) the same happens on the caller's thread.
TEST(MmioSync, CompletionTellsWhatItMet) {
    TempDir dir;
    const struct {
        FaultySync::Mode mode;
        MmioThreadFailure threads;
        MMRESULT result;
        int error;
    } rows[] = {
        {FaultySync::Mode::kSucceed, MmioThreadFailure::kNone, MMSYSERR_NOERROR, 0},
        {FaultySync::Mode::kFailAll, MmioThreadFailure::kNone, MMIOERR_CANNOTWRITE, ENOSPC},
        {FaultySync::Mode::kSucceed, MmioThreadFailure::kSystemError, MMSYSERR_NOERROR, 0},
        {FaultySync::Mode::kFailAll, MmioThreadFailure::kBadAlloc, MMIOERR_CANNOTWRITE, ENOSPC},
    };
    for (const auto& row : rows) {
        const bool threaded = row.threads == MmioThreadFailure::kNone;
        SCOPED_TRACE(std::to_string(row.error) + (threaded ? " on its thread" : " inline"));
        FaultySync sync(row.mode, ENOSPC);
        SetMmioThreadFailureForTesting(row.threads);
        const std::string path = dir.File("behind.riff");
        HMMIO h = OpenForWriting(path);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(mmioWrite(h, "12345", 5), 5);
        ASSERT_EQ(mmioSyncInBackground(h, 60000), MMSYSERR_NOERROR);
        SetMmioThreadFailureForTesting(MmioThreadFailure::kNone);
        if (threaded) {
            ASSERT_TRUE(PumpUntilSynced(sync, 1));  // the first sync, at the start
            sync.HoldDataSyncs(std::chrono::seconds(10));
        }
        std::atomic<bool> done{false};
        ASSERT_EQ(mmioComplete(h, [&done] { done = true; }), MMSYSERR_NOERROR);
        if (threaded) {
            ASSERT_TRUE(sync.WaitForHeldSyncs(1, 5000));
            EXPECT_FALSE(done);
            sync.Release();
        }
        errno = 0;
        EXPECT_EQ(mmioClose(h, 0), row.result);
        EXPECT_EQ(errno, row.error);
        EXPECT_TRUE(done);
        EXPECT_EQ(sync.DataSyncsOnThisThread(), threaded ? 0 : 2);
        EXPECT_EQ(ReadBytes(path), Bytes({"12345"}));
    }
}

// The file takes its name, and the name is put on stable storage once, in the directory
// it was created in, only after its data has been: on the file's thread once allowed,
// else at completion.
TEST(MmioSync, TheFilesDirectoryIsSyncedOnceAfterItsData) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    struct stat sub = {};
    ASSERT_EQ(::stat(dir.File("sub").c_str(), &sub), 0);
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "with a thread of its own, allowed its name" : "without");
        const FaultySync sync(FaultySync::Mode::kSucceed, 0);
        const std::string path = dir.File(background ? "sub/a.wav" : "sub/c.wav");
        HMMIO h = OpenForWriting(path);
        ASSERT_NE(h, nullptr);
        if (background) {
            ASSERT_EQ(mmioSyncInBackground(h, 60000), MMSYSERR_NOERROR);
            ASSERT_EQ(mmioPublish(h), MMSYSERR_NOERROR);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (sync.DirectorySyncs().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(std::filesystem::exists(path));
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        EXPECT_EQ(CompleteAndClose(h), MMSYSERR_NOERROR);
        EXPECT_TRUE(std::filesystem::exists(path));
        const std::vector<FaultySync::DirectorySync> synced = sync.DirectorySyncs();
        ASSERT_EQ(synced.size(), 1u);
        EXPECT_EQ(synced[0].dev, sub.st_dev);
        EXPECT_EQ(synced[0].ino, sub.st_ino);
        EXPECT_EQ(synced[0].dataSyncsBefore, 1);
    }
    // Data that may not be there holds the name back while the file is written; completed,
    // it takes it all the same, and the failure is told.
    const FaultySync sync(FaultySync::Mode::kFailAll, EIO);
    const std::string path = dir.File("sub/b.wav");
    HMMIO h = OpenForWriting(path);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(mmioSyncInBackground(h, 60000), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioPublish(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntilSynced(sync, 1));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(CompleteAndClose(h), MMIOERR_CANNOTWRITE);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Held writes reach the file in one write, size fields rewritten meanwhile included; later
// ones go straight to it again.
TEST(Mmio, HeldWritesReachTheFileInOneWrite) {
    TempDir dir;
    const std::string path = dir.File("held.riff");
    static std::vector<std::uint64_t> writes;  // sizes of the writes that reached the file
    writes.clear();
    SetMmioTraceForTesting([](const MmioTraceEvent& e) {
        if (e.call == MmioCall::kWrite && e.ended) writes.push_back(e.size);
    });
    HMMIO h = OpenForWriting(path);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(mmioPublish(h), MMSYSERR_NOERROR);  // named now: it is read as it is written
    writes.clear();
    ASSERT_EQ(mmioHoldWrites(h), MMSYSERR_NOERROR);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    MMCKINFO sub{mmioFOURCC('a', 'b', 'c', ' '), 16, 0, 0, 0};
    ASSERT_EQ(mmioCreateChunk(h, &sub, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioWrite(h, "12", 2), 2);
    ASSERT_EQ(mmioCommitSize(h, &sub), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioCommitSize(h, &riff), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadBytes(path).size(), 0u);
    ASSERT_EQ(mmioFlush(h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(writes, std::vector<std::uint64_t>{22});
    EXPECT_EQ(ReadBytes(path), Bytes({"RIFF", Le32s(14), "TEST", "abc ", Le32s(2), "12"}));
    ASSERT_EQ(mmioWrite(h, "3", 1), 1);
    ASSERT_EQ(mmioAscend(h, &sub, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    SetMmioTraceForTesting(nullptr);
    EXPECT_EQ(writes, (std::vector<std::uint64_t>{22, 1, 4, 1, 4}));
    EXPECT_EQ(ReadBytes(path),
              Bytes({"RIFF", Le32s(16), "TEST", "abc ", Le32s(3), "123", std::string(1, '\0')}));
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
    EXPECT_EQ(CompleteAndClose(h), MMSYSERR_NOERROR);
    const auto size = static_cast<std::uint32_t>(4 + written.size());
    if (written.size() % 2 != 0) written += '\0';
    EXPECT_EQ(ReadBytes(path), Bytes({"RIFF", Le32s(size), "TEST", written}));
}

}  // namespace
