// SPDX-License-Identifier: GPL-3.0-or-later
// CWaveRecord with a scripted device: the track file's bytes, the buffers' circulation,
// and what a file keeps when writing stops early.
#include "capture/WaveRecord.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/mm/WaveInNotify.h"
#include "tests/support/FaultySync.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitForName.h"
#include "tests/support/WavFile.h"

namespace {

struct Format {
    int channels, rate, bits;
};

// The 44 header bytes spelled out, for a file holding dataBytes sample bytes.
std::vector<BYTE> Header(Format f, std::uint32_t avgBytes, std::uint16_t align,
                         std::uint32_t dataBytes) {
    std::vector<BYTE> h;
    // Byte by byte: GCC 12 at -O2 with ThreadSanitizer takes a ranged insert here for an
    // overflow (-Wstringop-overflow), which it is not.
    auto text = [&h](const char* s) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<BYTE>(s[i]));
    };
    auto le = [&h](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    text("RIFF");
    le(36 + dataBytes + (dataBytes & 1), 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);
    le(static_cast<std::uint32_t>(f.channels), 2);
    le(static_cast<std::uint32_t>(f.rate), 4);
    le(avgBytes, 4);
    le(align, 2);
    le(static_cast<std::uint32_t>(f.bits), 2);
    text("data");
    le(dataBytes, 4);
    return h;
}

std::vector<BYTE> Head(const std::vector<BYTE>& bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<long>(std::min(n, bytes.size()))};
}

class WaveRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        ASSERT_TRUE(owner_.Create(nullptr, "owner", 0, CRect(0, 0, 0, 0), nullptr, 0));
        SetCaptureSourceFactory([source = source_] { return source; });
        record_ = std::make_unique<CWaveRecord>(&owner_);
    }
    void TearDown() override {
        record_.reset();
        SetCaptureSourceFactory({});
        SetWaveInTiming({});
    }

    // Delivers bytes to the device and lets the record handle every buffer they filled.
    void Deliver(const std::vector<BYTE>& bytes) {
        source_->Push(bytes);
        Settle();
    }
    void Settle() {
        ASSERT_TRUE(source_->WaitUntilIdle(5000));
        PumpPosted();
    }

    // Opens the track file and starts capturing into it.
    void Record(Format f, int gate = -1) {
        ASSERT_TRUE(record_->OpenFile(path_.c_str(), f.channels, f.rate, f.bits, gate));
        ASSERT_TRUE(record_->Start());
    }

    LevelSnapshot Levels() const {
        LevelSnapshot s{-1, -1, -1, -1, -1};
        record_->GetLevels(&s);
        return s;
    }

    TempDir dir_;
    const std::string path_ = dir_.File("Track001.wav");
    CWnd owner_;
    std::shared_ptr<ScriptedCaptureSource> source_ = std::make_shared<ScriptedCaptureSource>();
    std::unique_ptr<CWaveRecord> record_;
};

TEST_F(WaveRecordTest, EmptyFilesHaveTheFormatHeaderAndNothingElse) {
    struct Row {
        Format format;
        std::uint32_t avgBytes;
        std::uint16_t align;
    } rows[] = {
        {{2, 44100, 16}, 176400, 4},
        {{1, 8000, 8}, 8000, 1},
        {{1, 11025, 16}, 22050, 2},
        {{2, 22050, 8}, 44100, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.format.channels << " ch " << row.format.rate
                                        << " Hz " << row.format.bits << " bit");
        ASSERT_TRUE(record_->OpenFile(path_.c_str(), row.format.channels, row.format.rate,
                                      row.format.bits, -1));
        const WAVEFORMATEX& wfx = record_->GetFormat();
        EXPECT_EQ(wfx.nAvgBytesPerSec, row.avgBytes);
        EXPECT_EQ(wfx.nBlockAlign, row.align);
        EXPECT_EQ(wfx.cbSize, 0);
        record_->CloseFile();
        EXPECT_EQ(ReadBytes(path_), Header(row.format, row.avgBytes, row.align, 0));
    }
}

// Opened while idle and completed at once, with no capture, it takes its name too.
TEST_F(WaveRecordTest, ReplacesAnExistingFile) {
    std::ofstream(path_, std::ios::binary) << std::string(10000, 'x');
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 1, 8000, 8, -1));
    record_->CloseFile();
    EXPECT_EQ(ReadBytes(path_), Header({1, 8000, 8}, 8000, 1, 0));
}

// "path": reason, as a failure's second line reads.
std::string Reason(const std::string& path, const char* why) {
    std::string r = "\"";
    r += path;
    r += "\": ";
    r += why;
    return r;
}

// Each failure says which file, in full, and the system's reason, so that a missing
// folder and a folder's name can be told apart.
TEST_F(WaveRecordTest, OpenFileFailsWithNoFileLeftOpenAndSaysWhy) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Row {
        std::string name;
        std::string reason;
    } rows[] = {
        {"", Reason("", "No such file or directory")},
        {dir_.File("missing/Track.wav"),
         Reason(dir_.File("missing/Track.wav"), "No such file or directory")},
        {dir_.File(""), Reason(dir_.path().string() + "/", "Is a directory")},
        {"no-such-folder/x.wav",
         Reason(cwd + "/no-such-folder/x.wav", "No such file or directory")},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(record_->OpenFile(row.name.c_str(), 2, 44100, 16, -1)) << row.name;
        EXPECT_EQ(record_->GetOpenFailureReason().str(), row.reason);
        record_->CloseFile();  // no effect
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
}

// 4001 bytes: a full 4000-byte buffer, then one byte that a failing device hands back.
TEST_F(WaveRecordTest, OddDataIsFollowedByAPadByte) {
    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    source_->Push(Pattern(4000, 1));
    source_->PushError(-EIO);
    Settle();
    record_->Stop();

    const std::vector<BYTE> file = ReadBytes(path_);
    ASSERT_EQ(file.size(), 44u + 4001 + 1);
    EXPECT_EQ(Head(file, 44), Header({1, 8000, 8}, 8000, 1, 4001));
    EXPECT_EQ(Le32(file, 4), 4038u);
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 44, file.end() - 1), Pattern(0, 4001));
    EXPECT_EQ(file.back(), 0);
}

// Both sizes are committed after every buffer, so the file on disk is a valid WAV of
// what it holds at any moment; closing adds only the pad byte.
TEST_F(WaveRecordTest, SizesDescribeTheFileWhileItGrows) {
    Record({1, 22050, 8});  // 11025-byte buffers: odd
    // The name comes once the header has been synced, on the file's own thread.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(path_); }));
    for (std::uint32_t k = 1; k <= 3; ++k) {
        Deliver(Pattern((k - 1) * 11025, 11025));
        const std::vector<BYTE> file = ReadBytes(path_);
        ASSERT_EQ(file.size(), 44 + k * 11025);
        EXPECT_EQ(Le32(file, 4), file.size() - 8);
        EXPECT_EQ(Le32(file, 40), k * 11025);
        EXPECT_EQ(PythonWavInfo(path_), (WavInfo{22050, 1, 8, k * 11025L, ""}));
    }
    record_->Stop();
    const std::vector<BYTE> file = ReadBytes(path_);
    ASSERT_EQ(file.size(), 44u + 33075 + 1);
    EXPECT_EQ(Head(file, 44), Header({1, 22050, 8}, 22050, 1, 33075));
}

TEST_F(WaveRecordTest, LevelsDescribeTheLatestBufferInSnapshotOrder) {
    Record({2, 8000, 16});
    std::vector<BYTE> buffer;
    for (int i = 0; i < 4000; ++i) {  // left alternates +-1000, right holds -3000
        const int left = i % 2 ? 1000 : -1000, right = -3000;
        for (int v : {left, right}) {
            buffer.push_back(static_cast<BYTE>(v));
            buffer.push_back(static_cast<BYTE>(v >> 8));
        }
    }
    Deliver(buffer);
    const LevelSnapshot s = Levels();
    EXPECT_EQ(std::vector<int>({s.fullScale, s.peakL, s.peakR, s.meanL, s.meanR}),
              std::vector<int>({32768, 1000, 3000, 1000, 3000}));
}

// Nothing captured before the stop is lost: buffers handed over but not yet handled, the
// partly filled one and what the device still holds all reach the file, in order.
TEST_F(WaveRecordTest, StopKeepsEveryFrameCapturedBeforeIt) {
    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    source_->Push(Pattern(4000, 9500));  // two full buffers posted, 1500 bytes in the third
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    source_->Push(Pattern(13500, 700));  // not yet read by the device
    record_->Stop();
    EXPECT_FALSE(record_->IsCapturing());
    EXPECT_EQ(record_->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(source_->IsOpen());

    const std::vector<BYTE> file = ReadBytes(path_);
    ASSERT_EQ(file.size(), 44u + 14200);
    EXPECT_EQ(Head(file, 44), Header({1, 8000, 8}, 8000, 1, 14200));
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 44, file.end()), Pattern(0, 14200));
    record_->Stop();  // nothing running: nothing to do
    EXPECT_EQ(ReadBytes(path_), file);
    EXPECT_EQ(source_->Opens(), 1);
}

// At 44.1 kHz 16-bit stereo eight buffers of 88200 bytes circulate: eight full buffers
// handed over and not yet handled leave nowhere for one frame more.
TEST_F(WaveRecordTest, EightHalfSecondBuffersCirculate) {
    Record({2, 44100, 16});
    source_->Push(Pattern(0, 8 * 88200 + 4));
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    testing::internal::CaptureStderr();
    PumpPosted();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(record_->GetLostFrames(), 1u);
    ASSERT_TRUE(WaitForName(path_));
    EXPECT_EQ(ReadBytes(path_).size(), 44u + 8 * 88200);
    record_->Stop();
    EXPECT_EQ(Le32(ReadBytes(path_), 40), 8u * 88200);
}

// The tail is a buffer like any other: measured, and through the gate.
TEST_F(WaveRecordTest, TheTailAtStopPassesTheGate) {
    Record({1, 8000, 8}, 10);
    source_->Push(std::vector<BYTE>(1000, 128));  // silence: stays out
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    testing::internal::CaptureStderr();
    record_->Stop();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(source_->IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path_));  // no sample reached it

    Record({1, 8000, 8}, 10);
    source_->Push(std::vector<BYTE>(1000, 0));  // full scale: opens the gate
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    record_->Stop();
    EXPECT_FALSE(source_->IsOpen());
    const std::vector<BYTE> file = ReadBytes(path_);
    EXPECT_EQ(file.size(), 44u + 1000);
    EXPECT_EQ(Head(file, 44), Header({1, 8000, 8}, 8000, 1, 1000));
    EXPECT_EQ(Levels().peakL, 128);
}

TEST_F(WaveRecordTest, StartUndoesEverythingWhenTheBuffersCannotBeQueued) {
    // At 1 Hz a half-second buffer holds 2 bytes, less than one 4-byte frame.
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 2, 1, 16, -1));
    EXPECT_FALSE(record_->Start());
    EXPECT_FALSE(record_->IsCapturing());
    EXPECT_EQ(record_->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(source_->IsOpen());
    record_->CloseFile();
    EXPECT_EQ(ReadBytes(path_).size(), 44u);

    source_->FailNextOpen(-EBUSY);
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 2, 8000, 16, -1));
    EXPECT_FALSE(record_->Start());
    EXPECT_EQ(record_->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(record_->Start());  // nothing was left behind to get in the way
    record_->Stop();
}

TEST_F(WaveRecordTest, TeardownDuringCaptureKeepsTheTailAndFinalisesTheFile) {
    Record({1, 22050, 8});
    Deliver(Pattern(0, 11025));
    source_->Push(Pattern(11025, 100));  // part of the next buffer
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    record_.reset();
    EXPECT_FALSE(source_->IsOpen());
    const std::vector<BYTE> file = ReadBytes(path_);
    ASSERT_EQ(file.size(), 44u + 11125 + 1);
    EXPECT_EQ(Head(file, 44), Header({1, 22050, 8}, 22050, 1, 11125));
}

// An owner that continues in the next file whenever the recorder says the open one is full.
// It goes on the same way when a lost input is back.
class CRollingOwner : public CWnd {
public:
    CWaveRecord* record = nullptr;
    std::vector<std::string> names;
    int calls = 0;

    static const MessageMap& Messages() {
        static const MessageMap map(&CWnd::Messages,
                                    {OnMessage(WRM_TRACKFULL, &CRollingOwner::OnTrackFull),
                                     OnMessage(WRM_INPUTBACK, &CRollingOwner::OnTrackFull)});
        return map;
    }
    const MessageMap& GetMessageMap() const override { return Messages(); }

protected:
    LRESULT OnTrackFull(WPARAM, LPARAM) {
        ++calls;
        record->CloseFile();
        if (static_cast<std::size_t>(calls) <= names.size())
            record->OpenFile(names[static_cast<std::size_t>(calls) - 1].c_str(), 1, 8000, 8, -1);
        return 0;
    }
};

// The rollover is decided as each buffer arrives, so buffers coming faster than ticks
// (all four handed over at once here) go into the next file and none is dropped; no
// file passes the limit.
TEST_F(WaveRecordTest, FullFileContinuesInTheNextBeforeTheBufferThatWouldNotFit) {
    const std::uint64_t limit = 36 + 3 * 4000 + 100;  // [RIFF bytes]: three 4000-byte buffers
    CRollingOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, "owner", 0, CRect(0, 0, 0, 0), nullptr, 0));
    owner.names = {dir_.File("Track002.wav")};
    record_ = std::make_unique<CWaveRecord>(&owner, limit);
    owner.record = record_.get();
    Record({1, 8000, 8});
    source_->Push(Pattern(0, 4 * 4000));
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    PumpPosted();
    EXPECT_EQ(owner.calls, 1);
    record_->Stop();
    EXPECT_FALSE(record_->HasWriteFailed());

    const std::vector<BYTE> first = ReadBytes(path_);
    const std::vector<BYTE> second = ReadBytes(dir_.File("Track002.wav"));
    ASSERT_EQ(first.size(), 44u + 12000);
    EXPECT_EQ(Le32(first, 4), 36u + 12000);
    EXPECT_EQ(std::vector<BYTE>(first.begin() + 44, first.end()), Pattern(0, 12000));
    ASSERT_EQ(second.size(), 44u + 4000);
    EXPECT_EQ(std::vector<BYTE>(second.begin() + 44, second.end()), Pattern(12000, 4000));
}

// Nobody continued the full file: the buffer is not forced into it, and the loss is told.
TEST_F(WaveRecordTest, FullFileThatNobodyContinuesIsAWriteFailure) {
    record_ = std::make_unique<CWaveRecord>(&owner_, 36 + 4000 + 100);
    Record({1, 8000, 8});
    Deliver(Pattern(0, 8000));
    EXPECT_TRUE(record_->HasWriteFailed());
    EXPECT_NE(record_->GetWriteFailureReason().str().find("File too large"), std::string::npos);
    record_->Stop();
    EXPECT_EQ(ReadBytes(path_).size(), 44u + 4000);
}

// Polls the posted messages until done() holds.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        PumpPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The input lost while a buffer is being filled: the file is completed at once with what
// came before, that buffer included, and the levels read zero. Back,
// the owner continues in the next file, which gets every buffer of the new capture (all
// eight circulate), and the lost time is told and counted.
TEST_F(WaveRecordTest, LostInputCompletesTheFileAndTheOwnerContinuesWhenItIsBack) {
    SetWaveInTiming({.reopenPause = std::chrono::milliseconds(20)});
    source_->UseRealClock();  // an outage and its pauses last real time
    CRollingOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, "owner", 0, CRect(0, 0, 0, 0), nullptr, 0));
    owner.names = {dir_.File("Track002.wav")};
    record_ = std::make_unique<CWaveRecord>(&owner);
    owner.record = record_.get();
    Record({1, 8000, 8});
    Deliver(std::vector<BYTE>(4000, 0));  // loud
    ASSERT_EQ(Levels().peakL, 128);

    testing::internal::CaptureStderr();
    source_->FailOpens(-ECONNREFUSED);
    source_->Push(Pattern(4000, 1001));  // odd: the completed file gets its pad byte
    source_->PushError(-EIO);
    ASSERT_TRUE(PumpUntil([&] { return record_->IsInputLost(); }));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(": input lost: ALSA \"default\": Input/output error\n"), std::string::npos)
        << said;
    EXPECT_EQ(record_->GetInputFailureReason().str(), "ALSA \"default\": Input/output error");
    const LevelSnapshot s = Levels();
    EXPECT_EQ(std::vector<int>({s.fullScale, s.peakL, s.peakR, s.meanL, s.meanR}),
              std::vector<int>({128, 0, 0, 0, 0}));
    ASSERT_TRUE(WaitForName(path_));
    std::vector<BYTE> first = ReadBytes(path_);  // complete while the recording goes on
    ASSERT_EQ(first.size(), 44u + 5001 + 1);
    EXPECT_EQ(Le32(first, 4), 36u + 5001 + 1);
    EXPECT_EQ(Le32(first, 40), 5001u);
    EXPECT_EQ(std::vector<BYTE>(first.begin() + 44 + 4000, first.end() - 1), Pattern(4000, 1001));
    EXPECT_TRUE(record_->IsCapturing());
    EXPECT_EQ(owner.calls, 0);

    testing::internal::CaptureStderr();
    source_->FailOpens(0);
    Deliver(Pattern(0, 8 * 4000));
    said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(record_->IsInputLost());
    EXPECT_EQ(owner.calls, 1);
    EXPECT_NE(said.find(": input back: "), std::string::npos) << said;
    EXPECT_EQ(said.find("no buffer was free"), std::string::npos) << said;
    // At least the one pause before the reopen [20 ms = 160 frames].
    EXPECT_GE(record_->GetLostFrames(), 160u);
    record_->Stop();
    EXPECT_EQ(ReadBytes(path_), first);
    const std::vector<BYTE> second = ReadBytes(dir_.File("Track002.wav"));
    ASSERT_EQ(second.size(), 44u + 8 * 4000);
    EXPECT_EQ(std::vector<BYTE>(second.begin() + 44, second.end()), Pattern(0, 8 * 4000));
}

// Not back in time: the recorder says so and holds on until the owner stops it; the time
// after the final loss is not added to the lost audio, since the recording ended there.
TEST_F(WaveRecordTest, InputThatIsNotBackIsGivenUp) {
    SetWaveInTiming(
        {.reopenPause = std::chrono::milliseconds(10), .reopenFor = std::chrono::milliseconds(50)});
    source_->UseRealClock();  // an outage and its pauses last real time
    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    testing::internal::CaptureStderr();
    source_->FailOpens(-ENOENT);
    source_->PushError(-ENODEV);
    ASSERT_TRUE(PumpUntil([&] { return record_->HasInputGivenUp(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(": input lost: ALSA \"default\": No such device\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find(": input not back: ALSA \"default\": No such file or directory\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(record_->IsInputLost());
    record_->Stop();
    EXPECT_FALSE(record_->IsCapturing());
    EXPECT_EQ(record_->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(source_->IsOpen());
    EXPECT_TRUE(record_->IsInputLost());  // for the end-of-recording messages
    EXPECT_EQ(record_->GetLostFrames(), 0u);
    const std::vector<BYTE> file = ReadBytes(path_);
    EXPECT_EQ(file.size(), 44u + 4000);
    EXPECT_EQ(Head(file, 44), Header({1, 8000, 8}, 8000, 1, 4000));
    source_->FailOpens(0);
    Record({1, 8000, 8});
    EXPECT_FALSE(record_->IsInputLost());
    record_->Stop();
}

// What the stop reads out after it stopped waiting is lost to the file, and counted.
TEST_F(WaveRecordTest, FramesReadOutTooLateAtTheStopAreCounted) {
    // The reset waits for the late read-out, however late a busy machine wakes the reader.
    SetWaveInTiming({.stopTimeout = std::chrono::milliseconds(20),
                     .closeTimeout = std::chrono::milliseconds(20000)});
    Record({1, 8000, 8});
    source_->HoldBack(true);
    source_->Push(Pattern(0, 700));
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    source_->DelayNextReadHeld(300);
    testing::internal::CaptureStderr();
    record_->Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("88 ms of audio lost: the input was read out too late"), std::string::npos)
        << said;
    EXPECT_EQ(record_->GetLostFrames(), 700u);
    EXPECT_FALSE(std::filesystem::exists(path_));  // no sample reached it
}

// Audio the device could not deliver is told on standard error as it comes to light and
// counted for the end of the recording: an overrun, and frames with no buffer to go to.
TEST_F(WaveRecordTest, LostAudioIsToldAndCounted) {
    Record({1, 8000, 8});
    testing::internal::CaptureStderr();
    source_->PushOverrun(2000);
    Deliver(Pattern(0, 4000));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("overrun: at least 250 ms of audio lost"), std::string::npos) << said;
    EXPECT_EQ(record_->GetLostFrames(), 2000u);

    // Eight buffers handed over and none handled yet: the next 800 frames have nowhere to go.
    source_->Push(Pattern(0, 8 * 4000 + 800));
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    testing::internal::CaptureStderr();
    PumpPosted();
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("100 ms of audio lost: no buffer was free"), std::string::npos) << said;
    EXPECT_EQ(record_->GetLostFrames(), 2800u);

    record_->Stop();
    EXPECT_EQ(record_->GetLostFrames(), 2800u);  // kept for the end-of-recording message
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 1, 8000, 8, -1));
    ASSERT_TRUE(record_->Start());
    EXPECT_EQ(record_->GetLostFrames(), 0u);
    record_->Stop();
}

// A file-size limit makes the file system refuse the rest of a write the way a full
// disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    sighandler_t previousHandler_;
};

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file of the name is replaced only when the new one takes it, once the input has opened
// and the new header is on the disk: a start that fails at the input, or a header that
// cannot be written, leaves it byte for byte, and nothing else behind, with O_TMPFILE or
// with the hidden name used where a file system has none.
TEST_F(WaveRecordTest, AFileOfTheNameStaysUntilTheNewOneTakesIt) {
    enum class End { kRecorded, kInputFails, kHeaderFails };
    const std::string older(10000, 'x');
    for (const bool tmpfile : {true, false}) {
        for (const bool existed : {true, false}) {
            for (const End end : {End::kRecorded, End::kInputFails, End::kHeaderFails}) {
                SCOPED_TRACE(testing::Message()
                             << (tmpfile ? "O_TMPFILE" : "a hidden name") << ", "
                             << (existed ? "a file of the name" : "no file of the name") << ", end "
                             << static_cast<int>(end));
                SetMmioNoTmpfileForTesting(!tmpfile);
                std::filesystem::remove(path_);
                if (existed) std::ofstream(path_, std::ios::binary) << older;
                if (end == End::kHeaderFails) {
                    const FileSizeLimit limit(10);  // 10 of the header's 44 bytes fit
                    EXPECT_FALSE(record_->OpenFile(path_.c_str(), 1, 8000, 8, -1));
                    EXPECT_EQ(record_->GetOpenFailureReason().str(),
                              Reason(path_, "File too large"));
                } else {
                    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 1, 8000, 8, -1));
                    if (end == End::kInputFails) source_->FailNextOpen(-ENODEV);
                    const bool started = record_->Start();
                    EXPECT_EQ(started, end == End::kRecorded);
                    if (started) {
                        Deliver(Pattern(0, 4000));
                        record_->Stop();
                    } else {
                        record_->DiscardFile();
                    }
                }
                SetMmioNoTmpfileForTesting(false);
                const std::vector<BYTE> file = ReadBytes(path_);
                if (end == End::kRecorded) {
                    EXPECT_EQ(Head(file, 44), Header({1, 8000, 8}, 8000, 1, 4000));
                    EXPECT_EQ(file.size(), 44u + 4000);
                } else if (existed) {
                    EXPECT_EQ(std::string(file.begin(), file.end()), older);
                }
                const bool named = existed || end == End::kRecorded;
                EXPECT_EQ(Listing(dir_.path()), named ? std::vector<std::string>{"Track001.wav"}
                                                      : std::vector<std::string>{});
            }
        }
    }
}

TEST_F(WaveRecordTest, ShortWriteLeavesSizesMatchingWhatReachedTheFile) {
    Record({1, 8000, 8});
    {
        const FileSizeLimit limit(44 + 4000 + 1001);
        Deliver(Pattern(0, 4000));
        EXPECT_FALSE(record_->HasWriteFailed());
        Deliver(Pattern(4000, 4000));  // only 1001 bytes of it fit
        EXPECT_TRUE(record_->HasWriteFailed());
    }
    // Room again, yet the file stays the prefix that it is rather than gain a hole.
    Deliver(Pattern(8000, 4000));
    {
        const FileSizeLimit limit(44 + 5001);
        record_->Stop();  // its pad byte does not fit
    }
    const std::vector<BYTE> file = ReadBytes(path_);
    ASSERT_EQ(file.size(), 44u + 5001);
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    EXPECT_EQ(Le32(file, 40), 5001u);
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 44, file.end()), Pattern(0, 5001));
    EXPECT_EQ(PythonWavInfo(path_), (WavInfo{8000, 1, 8, 5001, ""}));
    EXPECT_EQ(record_->GetWriteFailureReason().str(), Reason(path_, "File too large"));

    // A file opened after the failure does not hide it; the next recording starts clean.
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 1, 8000, 8, -1));
    EXPECT_TRUE(record_->HasWriteFailed());
    ASSERT_TRUE(record_->Start());
    EXPECT_FALSE(record_->HasWriteFailed());
    record_->Stop();
}

// Completing the file is checked too: here its pad byte does not fit.
TEST_F(WaveRecordTest, FailureToCompleteTheFileIsAWriteFailure) {
    Record({1, 8000, 8});
    source_->Push(Pattern(0, 4001));
    ASSERT_TRUE(source_->WaitUntilIdle(5000));
    const FileSizeLimit limit(44 + 4001);
    record_->Stop();
    EXPECT_TRUE(record_->HasWriteFailed());
    EXPECT_EQ(Le32(ReadBytes(path_), 40), 4001u);
}

// A file completed while the capture runs on is synced and closed behind the next one: the
// call does not wait for the disk, buffers go on being handled, and a failure of that
// sync, known later, counts under the completed file's name whatever opened since.
TEST_F(WaveRecordTest, CompletionWhileCapturingGoesOnBehindAndItsFailureIsToldLater) {
    FaultySync sync(FaultySync::Mode::kFailAll, EIO);
    sync.HoldDataSyncs(std::chrono::seconds(10));
    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    record_->CloseFile();
    ASSERT_TRUE(sync.WaitForHeldSyncs(1, 5000));
    const std::string next = dir_.File("missing/Track002.wav");
    EXPECT_FALSE(record_->OpenFile(next.c_str(), 1, 8000, 8, -1));
    // More buffers than circulate, each measured and queued again while the disk holds the
    // sync.
    for (int i = 0; i < 2 * CWaveRecord::kBufferCount; ++i) Deliver(std::vector<BYTE>(4000, 200));
    EXPECT_EQ(Levels().peakL, 72);
    EXPECT_FALSE(record_->HasWriteFailed());
    EXPECT_EQ(sync.DataSyncsOnThisThread(), 0);

    sync.Release();
    ASSERT_TRUE(PumpUntil([&] { return record_->HasWriteFailed(); }));
    EXPECT_EQ(record_->GetWriteFailureReason().str(), Reason(path_, "Input/output error"));
    EXPECT_EQ(record_->GetOpenFailureReason().str(), Reason(next, "No such file or directory"));
    EXPECT_EQ(record_->GetLostFrames(), 0u);
    record_->Stop();
    const std::vector<BYTE> file = ReadBytes(path_);
    EXPECT_EQ(Head(file, 44), Header({1, 8000, 8}, 8000, 1, 4000));
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 44, file.end()), Pattern(0, 4000));
}

// Stop still waits for the files completing behind, so that their failures are in what it
// reports; the first told is the earliest file's.
TEST_F(WaveRecordTest, StopWaitsForFilesCompletingBehind) {
    FaultySync sync(FaultySync::Mode::kFailAll, EIO);
    sync.HoldDataSyncs(std::chrono::milliseconds(300));
    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    record_->CloseFile();
    const std::string next = dir_.File("Track002.wav");
    ASSERT_TRUE(record_->OpenFile(next.c_str(), 1, 8000, 8, -1));
    Deliver(Pattern(4000, 4000));
    record_->Stop();
    EXPECT_TRUE(record_->HasWriteFailed());
    EXPECT_EQ(record_->GetWriteFailureReason().str(), Reason(path_, "Input/output error"));
    // Stop's own, of the file it completes, on that file's thread: the header's and the final.
    EXPECT_EQ(sync.DataSyncsOf(next), 2);
    EXPECT_EQ(sync.DataSyncsOnThisThread(), 0);
    EXPECT_EQ(ReadBytes(path_).size(), 44u + 4000);
    EXPECT_EQ(ReadBytes(next).size(), 44u + 4000);
}

// A disk that starts failing: once `failing`, every data sync fails with EIO, and those of
// the file whose inode is `slow` only once let go.
struct FailingDisk {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool failing = false;
    static inline bool letGo = false;
    static inline ino_t slow = 0;
    static int Sync(int fd, MmioSyncTarget target) {
        if (target == MmioSyncTarget::kDirectory) return 0;
        struct stat st = {};
        ::fstat(fd, &st);
        std::unique_lock lock(mutex);
        if (!failing) return 0;
        if (st.st_ino == slow) changed.wait(lock, [] { return letGo; });
        errno = EIO;
        return -1;
    }
};

// Files completed behind the capture fail in whatever order the disk answers them; the
// failure told at the end is the earliest file's in the recording.
TEST_F(WaveRecordTest, TheFailureToldIsTheEarliestFilesInTheRecording) {
    SetMmioSyncForTesting(&FailingDisk::Sync);
    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(path_); }));
    struct stat first = {};
    ASSERT_EQ(::stat(path_.c_str(), &first), 0);
    {
        const std::lock_guard lock(FailingDisk::mutex);
        FailingDisk::failing = true;
        FailingDisk::letGo = false;
        FailingDisk::slow = first.st_ino;
    }
    record_->CloseFile();  // its final sync waits
    const std::string next = dir_.File("Track002.wav");
    ASSERT_TRUE(record_->OpenFile(next.c_str(), 1, 8000, 8, -1));
    Deliver(Pattern(4000, 4000));
    record_->CloseFile();  // fails at once
    ASSERT_TRUE(PumpUntil([&] { return record_->HasWriteFailed(); }));
    EXPECT_EQ(record_->GetWriteFailureReason().str(), Reason(next, "Input/output error"));
    {
        const std::lock_guard lock(FailingDisk::mutex);
        FailingDisk::letGo = true;
    }
    FailingDisk::changed.notify_all();
    record_->Stop();
    EXPECT_EQ(record_->GetWriteFailureReason().str(), Reason(path_, "Input/output error"));
    SetMmioSyncForTesting(nullptr);
    {
        const std::lock_guard lock(FailingDisk::mutex);
        FailingDisk::failing = false;
    }
}

// A file renamed during its recording is not looked for under its old name at the end:
// whatever now has that name stays, and the renamed file is completed as it is.
TEST_F(WaveRecordTest, EmptyFileRenamedMeanwhileIsCompletedNotRemoved) {
    Record({1, 8000, 8}, 10);
    Deliver(std::vector<BYTE>(4000, 128));  // silence: the gate keeps it out
    // The name comes once the header has been synced, on the file's own thread.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(path_); }));
    const std::string moved = dir_.File("moved.wav");
    std::filesystem::rename(path_, moved);
    std::ofstream(path_) << "another file";
    record_->Stop();
    EXPECT_EQ(ReadBytes(path_),
              std::vector<BYTE>({'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));
    EXPECT_EQ(ReadBytes(moved), Header({1, 8000, 8}, 8000, 1, 0));
    EXPECT_FALSE(record_->HasWriteFailed());
}

// A sound server that stops answering holds the device's halt and close. STOP and the end
// of the program complete the file from what has arrived and return while the teardown is
// still held up; it ends behind them once the server answers.
TEST_F(WaveRecordTest, StopAndTeardownNeverWaitOnAHungServer) {
    struct Row {
        const char* name;
        bool byTeardown;    // the recorder destroyed, as at the end of the program
        int readHeldDelay;  // [ms] before the device hands over what it holds at the stop
        std::size_t tail;   // [bytes] still in the device at the stop
    } rows[] = {
        {"STOP", false, 0, 700},
        {"the end of the program", true, 0, 700},
        {"the tail handed over late, within the wait", false, 60, 700},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A tail handed over late comes within the stop's wait, however late a busy
        // machine wakes the reader.
        SetWaveInTiming(
            {.stopTimeout = std::chrono::milliseconds(row.readHeldDelay > 0 ? 20000 : 100),
             .closeTimeout = std::chrono::milliseconds(50)});
        source_ = std::make_shared<ScriptedCaptureSource>();
        SetCaptureSourceFactory([source = source_] { return source; });
        record_ = std::make_unique<CWaveRecord>(&owner_);
        Record({1, 8000, 8});
        Deliver(Pattern(0, 4000));
        source_->HoldBack(true);  // reached the device too late for the reader
        source_->Push(Pattern(4000, row.tail));
        ASSERT_TRUE(source_->WaitUntilIdle(5000));
        source_->DelayNextReadHeld(row.readHeldDelay);
        source_->HangTeardown(true);
        testing::internal::CaptureStderr();
        if (row.byTeardown) {
            record_.reset();
        } else {
            EXPECT_TRUE(record_->Stop());
            EXPECT_FALSE(record_->IsCapturing());
            EXPECT_EQ(record_->GetLostFrames(), 0u);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Returned with the device still held in its teardown, the file already complete.
        EXPECT_TRUE(source_->IsOpen());
        EXPECT_TRUE(source_->IsInTeardown());
        const std::vector<BYTE> file = ReadBytes(path_);
        ASSERT_EQ(file.size(), 44u + 4000 + row.tail);
        EXPECT_EQ(Head(file, 44),
                  Header({1, 8000, 8}, 8000, 1, static_cast<std::uint32_t>(4000 + row.tail)));
        EXPECT_EQ(std::vector<BYTE>(file.begin() + 44, file.end()), Pattern(0, 4000 + row.tail));

        source_->HangTeardown(false);
        ASSERT_TRUE(PumpUntil([&] { return !source_->IsOpen(); }));
        EXPECT_EQ(source_->Halts(), 1);
    }
}

// RECORD while the old capture's device is still held in its teardown by a server that
// does not answer: rather than leave a second reader behind in it, the open waits its time
// for the first and then says the server is not answering, with nothing left behind. Once
// the old one has ended, RECORD works again; one whose own open gets no answer gives up the
// same way.
TEST_F(WaveRecordTest, ARecordWhileACaptureIsStuckWaitsThenSaysTheServerIsNotAnswering) {
    SetWaveInTiming({.openTimeout = std::chrono::milliseconds(100),
                     .stopTimeout = std::chrono::milliseconds(100),
                     .closeTimeout = std::chrono::milliseconds(50)});
    const std::shared_ptr<ScriptedCaptureSource> old = source_;
    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    old->HangTeardown(true);
    record_->Stop();
    ASSERT_TRUE(old->IsInTeardown());

    source_ = std::make_shared<ScriptedCaptureSource>();
    SetCaptureSourceFactory([source = source_] { return source; });
    const std::string second = dir_.File("Track002.wav");
    const auto refused = [&] {
        ASSERT_TRUE(record_->OpenFile(second.c_str(), 1, 8000, 8, -1));
        EXPECT_FALSE(record_->Start());
        EXPECT_EQ(record_->GetDeviceFailureReason().str(),
                  "ALSA \"default\": no answer from the sound server");
        EXPECT_EQ(record_->GetSafeHwnd(), nullptr);
        record_->DiscardFile();
    };
    refused();
    EXPECT_EQ(source_->Opens(), 0);  // no reader was started to be left behind
    EXPECT_TRUE(old->IsInTeardown());

    old->HangTeardown(false);
    ASSERT_TRUE(PumpUntil([&] { return !old->IsOpen(); }));
    ASSERT_TRUE(record_->OpenFile(second.c_str(), 1, 8000, 8, -1));
    ASSERT_TRUE(record_->Start());
    Deliver(Pattern(4000, 4000));
    record_->Stop();
    EXPECT_EQ(ReadBytes(second).size(), 44u + 4000);
    EXPECT_FALSE(source_->IsOpen());

    source_->HangOpen(true);
    refused();
    EXPECT_EQ(source_->Opens(), 1);  // the hung one, still in the server
    source_->HangOpen(false);        // opened too late: closed again at once
    EXPECT_TRUE(PumpUntil([&] { return source_->Opens() == 2 && !source_->IsOpen(); }));
}

// A source whose frames stop for the stall time (100 ms here) is shown stalled. When
// frames come again and go on, the frames short of the time passed since the last ones are lost
// audio, told at once and counted; a stall still going on
// at STOP has cost the time up to it. A server that hands over the stalled time's audio late has
// lost nothing. The bounds come from the test's own clock: the stall began after the last frames
// were pushed and before it was set, and ended no sooner than it was set to end.
TEST_F(WaveRecordTest, AStallIsShownAndItsTimeCountedAsLost) {
    using Clock = std::chrono::steady_clock;
    SetWaveInTiming({.stallAfter = std::chrono::milliseconds(100)});
    source_->UseRealClock();          // a stall is real time with nothing delivered
    constexpr std::size_t kNext = 8;  // [frames] delivered after those that end the stall
    struct Row {
        const char* name;
        int stallMs;
        std::size_t framesAfter;  // pushed during the stall, ready when it ends [8 kHz]
        bool stopDuringStall;
    } rows[] = {
        {"frames come again", 500, 800, false},
        {"the server hands over what it held", 500, 4800, false},
        {"still stalled at STOP", 10000, 0, true},
    };
    // A stream slow to start has not stalled: time is counted from its first frames.
    Record({1, 8000, 8});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(record_->IsInputStalled());
    Deliver(Pattern(0, 800));
    record_->Stop();
    EXPECT_EQ(record_->GetLostFrames(), 0u);

    const auto frames = [](Clock::duration d) {
        return static_cast<double>(
                   std::chrono::duration_cast<std::chrono::microseconds>(d).count()) *
               8000 / 1e6;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source_ = std::make_shared<ScriptedCaptureSource>();
        source_->UseRealClock();
        SetCaptureSourceFactory([source = source_] { return source; });
        record_ = std::make_unique<CWaveRecord>(&owner_);
        Record({1, 8000, 8});
        const Clock::time_point pushed = Clock::now();
        Deliver(Pattern(0, 4000));  // all at once: the stall is counted from these
        EXPECT_FALSE(record_->IsInputStalled());
        testing::internal::CaptureStderr();
        source_->StallFor(row.stallMs);
        ASSERT_TRUE(PumpUntil([&] { return record_->IsInputStalled(); }));
        if (row.framesAfter > 0) source_->Push(Pattern(4000, row.framesAfter));
        if (row.stopDuringStall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            record_->Stop();
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !record_->IsInputStalled(); }));
            ASSERT_TRUE(source_->WaitUntilIdle(5000));
            // The stream goes on at its rhythm, and nothing more is told.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            source_->Push(Pattern(4000 + row.framesAfter, kNext));
            ASSERT_TRUE(source_->WaitUntilIdle(5000));
            PumpPosted();
        }
        const Clock::time_point told = Clock::now();
        const std::string said = testing::internal::GetCapturedStderr();
        const double after =
            static_cast<double>(row.framesAfter + (row.stopDuringStall ? 0 : kNext));
        const double least = row.stopDuringStall
                                 ? frames(std::chrono::milliseconds(300))
                                 : frames(std::chrono::milliseconds(row.stallMs)) - after;
        // What is told is at most what the reading that ended the stall showed: the time
        // since the push less the frames that ended it.
        const double most = frames(told - pushed) - static_cast<double>(row.framesAfter);
        const auto lost = static_cast<double>(record_->GetLostFrames());
        if (most <= 0) {
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(said.find("audio lost"), std::string::npos) << said;
        } else {
            // Between the bounds, and told when anything was counted: where the test's own
            // steps took long enough for most to pass 0 though nothing need be lost (the
            // server handing over what it held), nothing may be told either.
            EXPECT_GE(lost, std::max(0.0, least) - 1);
            EXPECT_LE(lost, most + 1);
            EXPECT_EQ(
                said.find("ms of audio lost: the input delivered nothing\n") != std::string::npos,
                lost > 0)
                << said;
        }
        record_->Stop();
        EXPECT_EQ(ReadBytes(path_).size(), 44u + 4000 + static_cast<std::size_t>(after));
    }
}

// A file that never received a sample is removed; one that did is completed instead.
TEST_F(WaveRecordTest, DiscardFileRemovesOnlyAFileWithoutSamples) {
    source_->FailNextOpen(-ENODEV);
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 1, 8000, 8, -1));
    ASSERT_FALSE(record_->Start());
    record_->DiscardFile();
    EXPECT_FALSE(std::filesystem::exists(path_));

    Record({1, 8000, 8});
    Deliver(Pattern(0, 4000));
    record_->DiscardFile();
    record_->Stop();
    EXPECT_EQ(ReadBytes(path_).size(), 44u + 4000);
    EXPECT_EQ(Le32(ReadBytes(path_), 40), 4000u);
    EXPECT_FALSE(record_->HasWriteFailed());
}

}  // namespace
