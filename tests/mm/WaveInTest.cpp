// SPDX-License-Identifier: GPL-3.0-or-later
// The wave-input rules the recorder depends on, driven through a scripted device, and the
// same filling through the real ALSA path with a file-plugin "default". No windows: the
// device tells a notifier of each buffer it hands back.
#include "platform/mm/WaveIn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/mm/WaveInNotify.h"
#include "tests/support/AlsaFileInput.h"
#include "tests/support/TempDir.h"

namespace {

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, align * rate, align, bits, 0};
}

// 16-bit mono frames counting up from first: every frame tells where it came from.
std::vector<BYTE> Ramp16(unsigned first, unsigned count) {
    std::vector<BYTE> bytes;
    for (unsigned i = first; i < first + count; ++i) {
        bytes.push_back(static_cast<BYTE>(i));
        bytes.push_back(static_cast<BYTE>(i >> 8));
    }
    return bytes;
}

// Keeps what each notification said, as it was when the buffer came back, and the order
// of all the news.
class CBufferSink {
public:
    struct Arrival {
        HWAVEIN device;
        WAVEHDR* header;
        DWORD flags;
        std::vector<BYTE> data;  // the recorded bytes
    };
    struct News {
        UINT message;
        LPARAM lParam;  // the errno of a loss; unused for a buffer
        bool operator==(const News&) const = default;
    };

    WaveInNotifier Notifier() {
        return [this](HWAVEIN hwi, UINT message, LPARAM lParam) {
            std::lock_guard lock(mutex_);
            if (message != MM_WIM_DATA) {
                news_.push_back({message, lParam});
                return;
            }
            auto* hdr = reinterpret_cast<WAVEHDR*>(lParam);
            news_.push_back({message, 0});
            arrivals_.push_back(
                {hwi, hdr, hdr->dwFlags,
                 std::vector<BYTE>(hdr->lpData, hdr->lpData + hdr->dwBytesRecorded)});
        };
    }
    std::vector<Arrival> Arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    std::vector<News> AllNews() const {
        std::lock_guard lock(mutex_);
        return news_;
    }

private:
    mutable std::mutex mutex_;  // the reader adds, the test reads
    std::vector<Arrival> arrivals_;
    std::vector<News> news_;
};

// Polls until done() holds or timeoutMs passes; the last answer of done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

class WaveInTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCaptureSourceFactory([source = source_] { return source; });
    }

    void TearDown() override {
        if (hwi_ != nullptr) {
            waveInReset(hwi_);
            for (WAVEHDR& h : headers_) waveInUnprepareHeader(hwi_, &h, sizeof h);
            EXPECT_EQ(waveInClose(hwi_), MMSYSERR_NOERROR);
        }
        SetCaptureSourceFactory({});
        SetWaveInTiming({});
        SetWaveInThreadStarter({});
    }

    MMRESULT Open(const WAVEFORMATEX& wfx) {
        return waveInOpenNotify(&hwi_, &wfx, sink_.Notifier());
    }

    // Prepares and queues count buffers of length bytes each.
    void Queue(std::size_t count, DWORD length) {
        headers_.resize(count);  // never grown again while queued
        memory_.assign(count, std::vector<char>(length));
        for (std::size_t i = 0; i < count; ++i) {
            headers_[i] = {memory_[i].data(), length, 0, i, 0, 0};
            ASSERT_EQ(waveInPrepareHeader(hwi_, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(hwi_, &headers_[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
    }

    // Lets the device place everything pushed.
    void Settle() { ASSERT_TRUE(source_->WaitUntilIdle(5000)); }
    std::vector<CBufferSink::Arrival> Arrivals() const { return sink_.Arrivals(); }

    WaveInCounters Counters() {
        WaveInCounters c;
        EXPECT_EQ(waveInGetCounters(hwi_, &c), MMSYSERR_NOERROR);
        return c;
    }

    std::shared_ptr<ScriptedCaptureSource> source_ = std::make_shared<ScriptedCaptureSource>();
    CBufferSink sink_;
    HWAVEIN hwi_ = nullptr;
    std::vector<WAVEHDR> headers_;
    std::vector<std::vector<char>> memory_;
};

// 11025 bytes of 16-bit mono is 5512.5 frames: each buffer takes 5512 and the next one
// starts on the following frame, whatever sizes the device delivers in.
TEST_F(WaveInTest, FillsBuffersInQueueOrderWithWholeFramesOnly) {
    const WAVEFORMATEX wfx = Pcm(1, 11025, 16);
    ASSERT_EQ(Open(wfx), MMSYSERR_NOERROR);
    EXPECT_EQ(source_->Format().nBlockAlign, 2);
    Queue(3, 11025);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);

    const std::vector<BYTE> ramp = Ramp16(0, 2 * 5512 + 10);
    for (std::size_t at = 0; at < ramp.size(); at += 1001)  // odd pieces split frames
        source_->Push(ramp.data() + at, std::min<std::size_t>(1001, ramp.size() - at));
    Settle();

    ASSERT_EQ(Arrivals().size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto a = Arrivals()[k];
        EXPECT_EQ(a.device, hwi_);
        EXPECT_EQ(a.header, &headers_[k]);
        EXPECT_EQ(a.flags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(a.data, Ramp16(static_cast<unsigned>(k) * 5512, 5512)) << "buffer " << k;
    }

    // Stop hands back the partly filled third buffer with its ten frames.
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(Arrivals().size(), 3u);
    EXPECT_EQ(Arrivals()[2].header, &headers_[2]);
    EXPECT_EQ(Arrivals()[2].data, Ramp16(2 * 5512, 10));
}

TEST_F(WaveInTest, StopKeepsEmptyBuffersQueuedAndResetHandsBackAllInOrder) {
    ASSERT_EQ(Open(Pcm(2, 8000, 8)), MMSYSERR_NOERROR);
    Queue(3, 4000);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    EXPECT_TRUE(Arrivals().empty());

    // Queued buffers hold the device open and stay the device's.
    EXPECT_EQ(waveInClose(hwi_), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInUnprepareHeader(hwi_, &headers_[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInPrepareHeader(hwi_, &headers_[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInAddBuffer(hwi_, &headers_[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);

    ASSERT_EQ(waveInReset(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(Arrivals().size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(Arrivals()[k].header, &headers_[k]);
        EXPECT_TRUE(Arrivals()[k].flags & WHDR_DONE);
        EXPECT_TRUE(Arrivals()[k].data.empty());
    }
    for (WAVEHDR& h : headers_)
        EXPECT_EQ(waveInUnprepareHeader(hwi_, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(hwi_), MMSYSERR_NOERROR);
    hwi_ = nullptr;
}

TEST_F(WaveInTest, RefusesBuffersItCannotTake) {
    ASSERT_EQ(Open(Pcm(2, 8000, 16)), MMSYSERR_NOERROR);
    char memory[8];
    WAVEHDR unprepared{memory, 8, 0, 0, 0, 0};
    EXPECT_EQ(waveInAddBuffer(hwi_, &unprepared, sizeof unprepared), WAVERR_UNPREPARED);

    WAVEHDR tooSmall{memory, 3, 0, 0, 0, 0};  // less than one 4-byte frame
    ASSERT_EQ(waveInPrepareHeader(hwi_, &tooSmall, sizeof tooSmall), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(hwi_, &tooSmall, sizeof tooSmall), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInAddBuffer(hwi_, &tooSmall, sizeof tooSmall - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInUnprepareHeader(hwi_, &tooSmall, sizeof tooSmall), MMSYSERR_NOERROR);
    EXPECT_FALSE(tooSmall.dwFlags & WHDR_PREPARED);
}

TEST_F(WaveInTest, DropsAndCountsWhatArrivesWithNoBufferQueued) {
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->Push(Ramp16(0, 300));
    Settle();
    EXPECT_EQ(Counters().framesCaptured, 300u);
    EXPECT_EQ(Counters().framesDropped, 300u);

    // Capture went on: a buffer queued now gets what comes next, not what was dropped.
    Queue(1, 8);
    source_->Push(Ramp16(300, 4));
    Settle();
    ASSERT_EQ(Arrivals().size(), 1u);
    EXPECT_EQ(Arrivals()[0].data, Ramp16(300, 4));
    EXPECT_EQ(Counters().framesDropped, 300u);
}

TEST_F(WaveInTest, OverrunIsRecoveredAndCountedWithoutEndingTheCapture) {
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 8);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->Push(Ramp16(0, 2));
    source_->PushError(-EPIPE);
    source_->Push(Ramp16(2, 2));
    Settle();

    ASSERT_EQ(Arrivals().size(), 1u);
    EXPECT_EQ(Arrivals()[0].data, Ramp16(0, 4));
    EXPECT_EQ(Counters().overruns, 1u);
    EXPECT_EQ(Counters().failures, 0u);
    EXPECT_EQ(source_->Recoveries(), 1);
}

using News = CBufferSink::News;

// A device that fails for good hands back what it had captured, then says the input is
// lost, closes and is opened afresh until it opens; then it says the input is back, with
// the time it was lost counted, and capture goes on.
TEST_F(WaveInTest, LostInputIsOpenedAfreshUntilItIsBack) {
    SetWaveInTiming({.reopenPause = std::chrono::milliseconds(20),
                     .reopenFor = std::chrono::milliseconds(60000)});
    source_->UseRealClock();  // an outage and its pauses last real time
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(2, 8);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->FailOpens(-ECONNREFUSED);
    source_->Push(Ramp16(0, 1));
    source_->PushError(-EIO);
    source_->Push(Ramp16(1, 4));  // what the device gives once it is open again
    ASSERT_TRUE(WaitUntil([&] { return source_->Opens() >= 4; }));
    EXPECT_FALSE(source_->IsOpen());
    EXPECT_EQ(Arrivals().size(), 1u);

    source_->FailOpens(0);
    Settle();
    const int tries = source_->Opens() - 1;
    ASSERT_EQ(Arrivals().size(), 2u);
    EXPECT_EQ(Arrivals()[0].header, &headers_[0]);
    EXPECT_EQ(Arrivals()[0].data, Ramp16(0, 1));
    EXPECT_EQ(Arrivals()[1].header, &headers_[1]);
    EXPECT_EQ(Arrivals()[1].data, Ramp16(1, 4));
    EXPECT_EQ(sink_.AllNews(),
              (std::vector<News>{
                  {MM_WIM_DATA, 0}, {MM_WIM_LOST, -EIO}, {MM_WIM_BACK, 0}, {MM_WIM_DATA, 0}}));
    EXPECT_EQ(source_->Format().nSamplesPerSec, 8000u);  // opened again in the same format
    EXPECT_EQ(Counters().failures, 1u);
    // Each try came after a pause of its own [20 ms = 160 frames].
    EXPECT_GE(Counters().framesInputLost, 160u * static_cast<unsigned>(tries));
}

// Every failure that recovery cannot mend loses the input, with the system's reason; the
// frames an overrun cost are counted even when the recovery fails.
TEST_F(WaveInTest, FailuresThatDoNotComeBackLoseTheInput) {
    SetWaveInTiming({.reopenPause = std::chrono::milliseconds(60000)});
    struct Row {
        const char* name;
        int readError;
        int recoverError;  // 0: Recover is not what fails
        int lost;          // the errno the loss is told with
        unsigned overrunFrames;
    } rows[] = {
        {"I/O error (the pulse plugin's, its server gone)", -EIO, 0, -EIO, 0},
        {"device gone", -ENODEV, 0, -ENODEV, 0},
        {"bad state", -EBADFD, 0, -EBADFD, 0},
        {"shut down", -ESHUTDOWN, 0, -ESHUTDOWN, 0},
        {"overrun that cannot be recovered", -EPIPE, -EIO, -EIO, 300},
        {"suspend that cannot be resumed", -ESTRPIPE, -ENOSYS, -ENOSYS, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CBufferSink sink;
        HWAVEIN hwi = nullptr;
        const WAVEFORMATEX wfx = Pcm(1, 8000, 16);
        ASSERT_EQ(waveInOpenNotify(&hwi, &wfx, sink.Notifier()), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
        if (row.recoverError != 0) source_->FailNextRecover(row.recoverError);
        if (row.readError == -EPIPE) {
            source_->PushOverrun(row.overrunFrames);
        } else {
            source_->PushError(row.readError);
        }
        ASSERT_TRUE(WaitUntil([&] { return !sink.AllNews().empty(); }));
        EXPECT_EQ(sink.AllNews(), (std::vector<News>{{MM_WIM_LOST, row.lost}}));
        WaveInCounters c;
        ASSERT_EQ(waveInGetCounters(hwi, &c), MMSYSERR_NOERROR);
        EXPECT_EQ(c.failures, 1u);
        EXPECT_EQ(c.framesOverrun, row.overrunFrames);
        // The reopen pause is a minute: Stop, Reset and Close end it.
        EXPECT_EQ(waveInStop(hwi), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        EXPECT_EQ(source_->Opens(), 1);
        source_ = std::make_shared<ScriptedCaptureSource>();
        SetCaptureSourceFactory([source = source_] { return source; });
    }
    EXPECT_STREQ(waveInGetSystemErrorText(LPARAM{-EIO}), "Input/output error");
    EXPECT_STREQ(waveInGetInputName(), "ALSA \"default\"");
}

// Not back in time: the device says so once, tries no more and waits for the stop.
TEST_F(WaveInTest, LostInputThatNeverOpensIsGivenUp) {
    SetWaveInTiming({.reopenPause = std::chrono::milliseconds(10),
                     .reopenFor = std::chrono::milliseconds(100)});
    source_->UseRealClock();  // an outage and its pauses last real time
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 8);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->FailOpens(-ENOENT);
    source_->PushError(-EIO);
    ASSERT_TRUE(WaitUntil([&] { return sink_.AllNews().size() >= 3; }));
    const int tries = source_->Opens();
    EXPECT_GE(tries, 2);
    EXPECT_FALSE(WaitUntil([&] { return source_->Opens() > tries; }, 100));
    EXPECT_EQ(sink_.AllNews(), (std::vector<News>{{MM_WIM_DATA, 0},  // the empty one being filled
                                                  {MM_WIM_LOST, -EIO},
                                                  {MM_WIM_GONE, -ENOENT}}));
    EXPECT_EQ(Counters().framesInputLost, 0u);  // the recording ends at the loss
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    EXPECT_EQ(sink_.AllNews().size(), 3u);
}

TEST_F(WaveInTest, NothingIsFilledWhileStopped) {
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 8);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    source_->Push(Ramp16(0, 4));
    EXPECT_FALSE(WaitUntil([&] { return !Arrivals().empty(); }, 200));
    EXPECT_EQ(Counters().framesCaptured, 0u);

    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    Settle();
    ASSERT_EQ(Arrivals().size(), 1u);
    EXPECT_EQ(Arrivals()[0].data, Ramp16(0, 4));
}

TEST_F(WaveInTest, OpenRefusesWhatItCannotDo) {
    WAVEFORMATEX mismatched = Pcm(2, 8000, 16);
    mismatched.nBlockAlign = 2;
    struct Row {
        const char* name;
        WAVEFORMATEX wfx;
    } rows[] = {
        {"three channels", Pcm(3, 8000, 8)},
        {"24 bits", Pcm(1, 8000, 24)},
        {"block align", mismatched},
    };
    for (const Row& row : rows) {
        HWAVEIN hwi = reinterpret_cast<HWAVEIN>(1);
        EXPECT_EQ(waveInOpenNotify(&hwi, &row.wfx, sink_.Notifier()), WAVERR_BADFORMAT) << row.name;
        EXPECT_EQ(hwi, nullptr) << row.name;
    }
    const WAVEFORMATEX wfx = Pcm(1, 8000, 8);
    EXPECT_EQ(waveInOpenNotify(&hwi_, &wfx, {}), MMSYSERR_INVALPARAM);

    source_->FailNextOpen(-EBUSY);
    EXPECT_EQ(Open(Pcm(1, 8000, 8)), MMSYSERR_ALLOCATED);
    EXPECT_EQ(hwi_, nullptr);
    EXPECT_STREQ(waveInGetSystemErrorText(), "Device or resource busy");
    EXPECT_EQ(waveInStart(reinterpret_cast<HWAVEIN>(&sink_)), MMSYSERR_INVALHANDLE);
}

// A handle names one open device only: once it is closed the handle finds nothing, even
// when the next device is made at the same address.
TEST_F(WaveInTest, ClosedHandleStaysInvalid) {
    ASSERT_EQ(Open(Pcm(1, 8000, 8)), MMSYSERR_NOERROR);
    const HWAVEIN first = hwi_;
    ASSERT_EQ(waveInClose(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(Open(Pcm(1, 8000, 8)), MMSYSERR_NOERROR);
    EXPECT_NE(hwi_, first);
    EXPECT_EQ(waveInStart(first), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(first), MMSYSERR_INVALHANDLE);
}

// What the device holds when the stop comes was captured before it: it is read out and
// handed back with the partly filled buffer before waveInStop returns.
TEST_F(WaveInTest, StopKeepsWhatTheDeviceStillHolds) {
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(2, 16);  // 8 frames each
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->Push(Ramp16(0, 8));
    Settle();
    ASSERT_EQ(Arrivals().size(), 1u);

    source_->Push(Ramp16(8, 5));  // not waited for: still in the device at the stop
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    const auto arrivals = Arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[1].header, &headers_[1]);
    EXPECT_EQ(arrivals[1].data, Ramp16(8, 5));
    EXPECT_EQ(Counters().framesCaptured, 13u);
}

TEST_F(WaveInTest, OverrunCountsTheFramesItCost) {
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 8);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->PushOverrun(800);
    source_->PushOverrun(400);
    source_->Push(Ramp16(0, 4));
    Settle();
    EXPECT_EQ(Counters().overruns, 2u);
    EXPECT_EQ(Counters().framesOverrun, 1200u);
    EXPECT_EQ(Arrivals().size(), 1u);
}

// An overrun met while the stop reads the device out costs frames like any other.
TEST_F(WaveInTest, OverrunDuringTheReadOutAtAStopIsCounted) {
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 16);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->HoldBack(true);  // reached the device too late for the reader: the stop reads it
    source_->Push(Ramp16(0, 2));
    source_->PushOverrun(500);
    Settle();
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(Arrivals().size(), 1u);
    EXPECT_EQ(Arrivals()[0].data, Ramp16(0, 2));
    EXPECT_EQ(Counters().overruns, 1u);
    EXPECT_EQ(Counters().framesOverrun, 500u);
}

// A device slower to read out than the stop waits: what comes after is counted, not
// placed, and the count is final once the reset returns.
TEST_F(WaveInTest, FramesReadOutAfterTheStopStoppedWaitingAreCounted) {
    // The reset waits for the late read-out, however late a busy machine wakes the reader.
    SetWaveInTiming({.stopTimeout = std::chrono::milliseconds(20),
                     .closeTimeout = std::chrono::milliseconds(20000)});
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 16);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->HoldBack(true);
    source_->Push(Ramp16(0, 5));
    Settle();
    source_->DelayNextReadHeld(300);
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInReset(hwi_), MMSYSERR_NOERROR);
    EXPECT_EQ(Counters().framesLate, 5u);
    EXPECT_EQ(Counters().framesCaptured, 5u);
    ASSERT_EQ(Arrivals().size(), 1u);  // handed back empty by the reset
    EXPECT_TRUE(Arrivals()[0].data.empty());
}

// A read-out that outlasts the stop and the reset belongs to the capture it was for: on the
// same handle, the next capture gets nothing of it (the late frames are counted), goes on
// capturing, and is not moved to idle by the old read-out's end.
TEST_F(WaveInTest, ALateReadOutNeverSpillsIntoTheNextCapture) {
    SetWaveInTiming({.stopTimeout = std::chrono::milliseconds(20),
                     .closeTimeout = std::chrono::milliseconds(20),
                     .stallAfter = std::chrono::milliseconds(100)});
    source_->UseRealClock();  // a stall is real time with nothing delivered
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 16);  // 8 frames
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->HoldBack(true);
    source_->Push(Ramp16(0, 5));
    Settle();
    source_->DelayNextReadHeld(300);
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInReset(hwi_), MMSYSERR_NOERROR);  // the read-out still goes on
    ASSERT_EQ(Arrivals().size(), 1u);

    WAVEHDR& next = headers_[0];
    ASSERT_EQ(waveInAddBuffer(hwi_, &next, sizeof next), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitUntil([&] { return Counters().framesLate == 5; }));
    source_->HoldBack(false);
    source_->Push(Ramp16(100, 8));
    Settle();
    ASSERT_EQ(Arrivals().size(), 2u);
    EXPECT_EQ(Arrivals()[1].data, Ramp16(100, 8));
    EXPECT_EQ(Counters().framesCaptured, 13u);
    EXPECT_EQ(Counters().framesDropped, 0u);
    EXPECT_GE(source_->Halts(), 1);  // what the old capture left in it was dropped
    // Still capturing: a stall is seen, and the frames that end it are placed.
    BOOL stalled = FALSE;
    source_->StallFor(1000);
    ASSERT_TRUE(WaitUntil(
        [&] { return waveInGetStalled(hwi_, &stalled) == MMSYSERR_NOERROR && stalled == TRUE; }));
    EXPECT_EQ(Counters().framesStalled, 0u);
}

// Frames read after a reset (a read in progress as it came) are counted, not just dropped.
TEST_F(WaveInTest, FramesReadAfterAResetAreCounted) {
    SetWaveInTiming({.stopTimeout = std::chrono::milliseconds(20),
                     .closeTimeout = std::chrono::milliseconds(20)});
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 16);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->HoldBack(true);
    source_->Push(Ramp16(0, 7));
    Settle();
    source_->DelayNextReadHeld(200);
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInReset(hwi_), MMSYSERR_NOERROR);
    EXPECT_EQ(Counters().framesLate, 0u);  // not read yet
    ASSERT_TRUE(WaitUntil([&] { return Counters().framesLate == 7; }));
    EXPECT_EQ(Counters().framesCaptured, 7u);
}

// Each wait is counted from its own call: time spent between the stop and the close (the
// tail written out) does not use up the close's wait for the reader.
TEST_F(WaveInTest, CloseWaitsItsOwnTimeForTheReader) {
    SetWaveInTiming({.stopTimeout = std::chrono::milliseconds(100),
                     .closeTimeout = std::chrono::milliseconds(600)});
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    Queue(1, 16);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    source_->Push(Ramp16(0, 2));
    Settle();
    source_->HangTeardown(true);
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInReset(hwi_), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitUntil([&] { return source_->IsInTeardown(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past any deadline of Stop's
    std::thread answer([source = source_] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source->HangTeardown(false);
    });
    EXPECT_EQ(waveInUnprepareHeader(hwi_, &headers_[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(hwi_), MMSYSERR_NOERROR);
    hwi_ = nullptr;
    EXPECT_FALSE(source_->IsOpen());  // the reader closed it before the close returned
    answer.join();
    EXPECT_TRUE(waveInWaitForReaders(5000));
}

// The end's wait for the readers: false while one is held in a teardown longer than the
// bound, true once it has ended.
TEST_F(WaveInTest, WaitForReadersSaysWhetherTheyAllEnded) {
    SetWaveInTiming({.stopTimeout = std::chrono::milliseconds(50),
                     .closeTimeout = std::chrono::milliseconds(50)});
    ASSERT_TRUE(waveInWaitForReaders(5000));  // none from the tests before
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    EXPECT_FALSE(waveInWaitForReaders(50));  // open: its reader runs
    source_->HangTeardown(true);
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInReset(hwi_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(hwi_), MMSYSERR_NOERROR);
    hwi_ = nullptr;
    EXPECT_FALSE(waveInWaitForReaders(200));
    source_->HangTeardown(false);
    EXPECT_TRUE(waveInWaitForReaders(5000));
}

// No thread for the reader, whatever the reason, is an input that cannot be opened, said
// so; nothing is left behind and the next open works.
TEST_F(WaveInTest, AReaderThreadThatCannotBeMadeFailsTheOpen) {
    struct Row {
        const char* name;
        std::function<void()> fail;
    } rows[] = {
        {"no memory", [] { throw std::bad_alloc(); }},
        {"no thread",
         [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetWaveInThreadStarter([&row](std::function<void()>) { row.fail(); });
        EXPECT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOMEM);
        EXPECT_EQ(hwi_, nullptr);
        EXPECT_STREQ(waveInGetSystemErrorText(), "no thread could be made to read it");
        EXPECT_EQ(source_->Opens(), 0);
        EXPECT_TRUE(waveInWaitForReaders(0));
    }
    SetWaveInThreadStarter({});
    ASSERT_EQ(Open(Pcm(1, 8000, 16)), MMSYSERR_NOERROR);
    EXPECT_EQ(source_->Opens(), 1);
}

// The real ALSA path: "default" is a file plugin, and the eight buffers queued before
// the start take the file's first frames, in order, in whole frames.
TEST_F(WaveInTest, AlsaFilePluginFillsBuffersInOrder) {
    SetCaptureSourceFactory({});
    TempDir dir;
    constexpr unsigned kFramesPerBuffer = 5512;  // of 11025 bytes, 16-bit mono
    const AlsaFileInput input(dir.path().string(), Ramp16(0, 9 * kFramesPerBuffer));
    ASSERT_EQ(Open(Pcm(1, 11025, 16)), MMSYSERR_NOERROR);
    Queue(8, 11025);
    ASSERT_EQ(waveInStart(hwi_), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitUntil([&] { return Arrivals().size() >= 8; }));
    ASSERT_EQ(waveInStop(hwi_), MMSYSERR_NOERROR);

    for (unsigned k = 0; k < 8; ++k) {
        EXPECT_EQ(Arrivals()[k].header, &headers_[k]);
        EXPECT_EQ(Arrivals()[k].data, Ramp16(k * kFramesPerBuffer, kFramesPerBuffer))
            << "buffer " << k;
    }
}

TEST_F(WaveInTest, AlsaDefaultThatCannotOpenFailsTheOpen) {
    SetCaptureSourceFactory({});
    TempDir dir;
    const AlsaFileInput broken = AlsaFileInput::Broken(dir.path().string());
    EXPECT_NE(Open(Pcm(2, 44100, 16)), MMSYSERR_NOERROR);
    EXPECT_EQ(hwi_, nullptr);
}

// How a sound server hands a capture stream over: every `tick` of the card's clock it
// hands over what has been captured in whole `chunk`s, to a source whose ALSA period is
// `period`. Measured (docs/performance.md, the delivery rhythm): PulseAudio gives two
// periods at a time; PipeWire through the pulse plugin a period at a time on its 2048-frame
// quantum; its own plugin each quantum as it ends, 1024 frames every 1024.
struct Rhythm {
    const char* name;
    double tickS;          // [s of the card's clock]
    unsigned long chunk;   // [frames]
    unsigned long period;  // [frames]
};
constexpr unsigned kRate = 44100;
constexpr unsigned long kPeriod = 5512;  // ALSA's nearest to the 125 ms the source asks for
constexpr Rhythm kPulse{"PulseAudio", 2.0 * kPeriod / kRate, 2 * kPeriod, kPeriod};
constexpr Rhythm kPipeWirePulse{"PipeWire, pulse plugin", 2048.0 / kRate, kPeriod, kPeriod};
constexpr Rhythm kQuantum{"a quantum at a time", 1024.0 / kRate, 1024, kPeriod};
// PipeWire's own plugin as the reader sees it, woken once a period is in: six quanta at a
// time, every 139 ms.
constexpr Rhythm kPipeWireAlsa{"PipeWire's own plugin", 6144.0 / kRate, 6144, kPeriod};
// Chunks and beat out of step: the readings come early and late of the level by turns.
constexpr Rhythm kUneven{"uneven, 1600 frames on a 1024-frame beat", 1024.0 / kRate, 1600, kPeriod};
// A source given short periods, as the ALSA source once asked for (25 ms).
constexpr Rhythm kPulseShort{"PulseAudio, 25 ms periods", 2.0 * 1102 / kRate, 2 * 1102, 1102};
// What a source holds however fast it is read: its own latency [frames]; and what it can hold.
constexpr unsigned long kSourceLatency = 44;
constexpr unsigned long kBuffer = 22050;

// A stream played on the scripted clock: the card runs `ppm` fast (or slow) against the
// system's; at each gap the card stops (suspended) and goes on where it was, the server's
// beat with it. The device sees each delivery at its own time, read out before the next,
// and says what the card has captured (its position) unless told not to. As PulseAudio does
// with a suspended source (measured), the server may hand over what it still had, less than
// a chunk, `trickleS` into the first gap; and it may hold back `heldS` of what was captured
// until then, and hand that over at once at its second beat after it. As PipeWire does
// after a pause (measured), it may also hand over `fillS` of its own frames in the gap's
// place at its first beat after it, a chunk at a time, each read apart within a
// millisecond: those fill the gap, and only the rest of it is lost.
class ScriptedServer {
public:
    ScriptedServer(ScriptedCaptureSource& source, const Rhythm& rhythm, double ppm, bool position)
        : source_(source), rhythm_(rhythm), speed_(1 + ppm * 1e-6), position_(position) {}

    void Gap(double atS, double lengthS, double trickleS = 0, double heldS = 0, double fillS = 0,
             double fillApartS = 0.0002) {
        if (gaps_.empty()) {
            fillApart_ = fillApartS;
            trickle_ = trickleS;
            held_ = static_cast<unsigned long>(heldS * kRate);
            fill_ = static_cast<unsigned long>(fillS * kRate);
        }
        gaps_.push_back({atS, lengthS});
    }
    // From atS on, for forS, the server keeps the last keptS of what it has captured back
    // (PulseAudio on a busy machine, part of a fragment), and then hands it over with the rest.
    void Keep(double atS, double keptS, double forS) {
        keepAt_ = atS;
        keepUntil_ = atS + forS;
        kept_ = static_cast<unsigned long>(keptS * kRate);
    }
    // At its first delivery after the first gap, the source says it has captured carriedS
    // more than it has: PipeWire's own plugin carries its last cycle on through a pause, and
    // may say so once more as it catches up.
    void Carry(double carriedS) { carried_ = static_cast<unsigned long>(carriedS * kRate); }
    // While it hands over its own frames after the first gap, the source says its buffer is
    // full, and at the last of them that it holds 0.4 s: PipeWire's own plugin catching up
    // after a pause of its graph, read on a busy machine.
    void FullWhileFilling() { fullWhileFilling_ = true; }
    // From atS on, the server is held up (a loaded machine): its next `count` deliveries come
    // lateS late, with every frame, and then on time again.
    void Late(double atS, double lateS, int count) {
        lateAt_ = atS;
        late_ = lateS;
        lateCount_ = count;
    }
    // Plays the stream until the system's clock has passed untilS since the start.
    void Play(double untilS) {
        for (;;) {
            double tickAt = (ticks_ + 1) * rhythm_.tickS / speed_;  // [system s]
            int after = 0;                                          // gaps begun before this tick
            for (const auto& [atS, lengthS] : gaps_) {
                if (tickAt <= atS) break;
                if (after++ == 0 && trickle_ > 0 && !trickled_) {
                    trickled_ = true;
                    const auto captured = static_cast<unsigned long>(atS * speed_ * kRate);
                    if (captured > handed_ + held_) Hand(atS + trickle_, captured - held_);
                }
                tickAt += lengthS;
            }
            if (tickAt > untilS) return;
            ++ticks_;
            // By the card's clock, less what the server holds back, in the server's whole
            // chunks (after the last frames of a gap, its chunks go on where they were).
            const auto captured = static_cast<unsigned long>(ticks_ * rhythm_.tickS * kRate + 1e-6);
            if (after > 0 && ++ticksAfter_ == 2) held_ = 0;
            for (unsigned long k = 0; ticksAfter_ == 1 && k < fill_; k += rhythm_.chunk) {
                const unsigned long n = std::min(rhythm_.chunk, fill_ - k);
                // The server made them at once: the position counts them from the first.
                if (k == 0) filled_ = fill_;
                Advance(tickAt + fillApart_ * static_cast<double>(k / rhythm_.chunk));
                SayCaptured();
                bytes_.assign(n, 0x80);
                if (fullWhileFilling_ && position_) {
                    // Read at once, as the delay says it is: the whole buffer while the
                    // server catches up, then once a part of it.
                    const bool last = k + rhythm_.chunk >= fill_;
                    source_.SetCaptured(reads_ + n + (last ? kRate * 2 / 5 : kBuffer));
                }
                reads_ += n;
                source_.Push(bytes_);
                ASSERT_TRUE(source_.WaitUntilIdle(5000));
            }
            const bool keeping = tickAt > keepAt_ && tickAt < keepUntil_;
            const unsigned long back = held_ + (keeping ? kept_ : 0);
            const unsigned long ready = captured > back ? captured - back : 0;
            const bool late = tickAt > lateAt_ && lateCount_ > 0;
            if (late) --lateCount_;
            Hand(tickAt + (late ? late_ : 0),
                 keeping ? ready : ready / rhythm_.chunk * rhythm_.chunk);
        }
    }
    // A stop pressed at system time atS: the server hands over, for the stop's read-out,
    // every frame the card has captured by then, as a server does while it is read out.
    void Stop(double atS) {
        Advance(atS);
        SayCaptured();
        const auto captured = static_cast<unsigned long>(CardFrames());
        if (captured <= handed_) return;
        source_.HoldBack(true);  // too late for the reader: only the read-out sees them
        bytes_.assign(captured - handed_, 0x80);
        reads_ += captured - handed_;
        handed_ = captured;
        source_.Push(bytes_);
    }

private:
    // The frames the card has captured by now, by its own clock, which stops in each gap.
    double CardFrames() const {
        double running = now_;
        for (const auto& [atS, lengthS] : gaps_) {
            if (now_ <= atS) break;
            running -= std::min(lengthS, now_ - atS);
        }
        return running * speed_ * kRate + 1e-6;
    }
    void SayCaptured() {
        if (position_)
            source_.SetCaptured(static_cast<std::uint64_t>(CardFrames()) + filled_ +
                                kSourceLatency);
    }
    // At system time atS, the server has handed over `upTo` of the card's frames in all.
    void Hand(double atS, unsigned long upTo) {
        Advance(atS);
        SayCaptured();
        if (upTo <= handed_) return;
        reads_ += upTo - handed_;
        bytes_.assign(upTo - handed_, 0x80);
        handed_ = upTo;
        source_.Push(bytes_);
        ASSERT_TRUE(source_.WaitUntilIdle(5000));
    }

    // The system's clock never runs backwards: a delivery held up past the next one's time
    // leaves that one at its own.
    void Advance(double toS) {
        if (toS <= now_) return;
        source_.Advance(std::chrono::nanoseconds(std::llround((toS - now_) * 1e9)));
        now_ = toS;
    }

    ScriptedCaptureSource& source_;
    const Rhythm rhythm_;
    const double speed_;
    const bool position_;
    std::vector<std::pair<double, double>> gaps_;  // [system s] when, how long
    double trickle_ = 0;
    unsigned long held_ = 0;     // [frames] captured and not handed over
    unsigned long fill_ = 0;     // [frames] the server's own
    unsigned long filled_ = 0;   // [frames] of those handed over
    unsigned long carried_ = 0;  // [frames] claimed at the first delivery after the gap
    bool fullWhileFilling_ = false;
    std::uint64_t reads_ = 0;  // [frames] pushed, and so read once the reader is idle
    double fillApart_ = 0;     // [s] between the reads of its chunks
    bool trickled_ = false;
    double keepAt_ = 1e18;
    double keepUntil_ = 0;
    unsigned long kept_ = 0;  // [frames]
    double lateAt_ = 1e18;
    double late_ = 0;
    int lateCount_ = 0;
    double ticks_ = 0;
    int ticksAfter_ = 0;  // the beats since the first gap
    unsigned long handed_ = 0;
    double now_ = 0;  // [system s] since the start
    std::vector<BYTE> bytes_;
};

// The ledger: every gap in the stream, however short, is lost audio, told within 20 ms of
// what it cost, by the source's capture position; what a server keeps back for a while, or
// hands over late, is no loss; a card's clock 100 ppm off the system's over an hour is no
// loss at all. The stream starts late, as PulseAudio's monitor does (time counts from its
// first frames). The told loss is read after STOP, whose reckoning must tell nothing false.
struct LedgerRow {
    const char* name;
    const Rhythm& rhythm;
    double ppm;
    double playS;
    double lostMs;  // what the gaps cost the capture
    // the gaps: from gapAtS (playS / 2 if negative) on, `count` of them, `apartS` apart
    double gapS = 0;
    int count = 1;
    double apartS = 0;
    double trickleS = 0;  // as ScriptedServer::Gap
    double heldS = 0;
    double fillS = 0;
    double lateS = 0;  // as ScriptedServer::Late, from playS / 2
    int lateCount = 0;
    double keptS = 0;  // as ScriptedServer::Keep, from keptAtS, for keptForS
    double keptAtS = 0;
    double keptForS = 0;
    double fillApartS = 0.0002;  // as ScriptedServer::Gap
    bool position = true;        // whether the source says its capture position
    double gapAtS = -1;
    double lastGapS = -1;  // the last gap's length, when not gapS
    // How close the told loss must come: without a position, a server's rhythm (a period)
    // blurs it.
    double withinMs = 20;
    double carriedS = 0;            // as ScriptedServer::Carry
    bool fullWhileFilling = false;  // as ScriptedServer::FullWhileFilling
};

void PlayLedgerRows(std::shared_ptr<ScriptedCaptureSource>& source_,  // the fixture's
                    const std::vector<LedgerRow>& rows) {
    for (const LedgerRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << "; " << row.rhythm.name << ", " << row.ppm
                                        << " ppm, " << (row.position ? "" : "no ") << "position");
        source_ = std::make_shared<ScriptedCaptureSource>();
        SetCaptureSourceFactory([source = source_] { return source; });
        source_->SetPeriodFrames(row.rhythm.period);
        CBufferSink sink;
        HWAVEIN hwi = nullptr;
        const WAVEFORMATEX wfx = Pcm(1, kRate, 8);
        ASSERT_EQ(waveInOpenNotify(&hwi, &wfx, sink.Notifier()), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
        source_->Advance(std::chrono::seconds(2));  // nothing yet from the server
        ScriptedServer server(*source_, row.rhythm, row.ppm, row.position);
        const double gapAt = row.gapAtS >= 0 ? row.gapAtS : row.playS / 2;
        for (int i = 0; i < row.count && row.gapS > 0; ++i)
            server.Gap(gapAt + i * row.apartS,
                       i == row.count - 1 && row.lastGapS >= 0 ? row.lastGapS : row.gapS,
                       row.trickleS, row.heldS, row.fillS, row.fillApartS);
        if (row.lateCount > 0) server.Late(row.playS / 2, row.lateS, row.lateCount);
        server.Carry(row.carriedS);
        if (row.fullWhileFilling) server.FullWhileFilling();
        if (row.keptS > 0) server.Keep(row.keptAtS, row.keptS, row.keptForS);
        server.Play(row.playS);
        server.Stop(row.playS);
        WaveInCounters before;
        ASSERT_EQ(waveInGetCounters(hwi, &before), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInStop(hwi), MMSYSERR_NOERROR);
        WaveInCounters c;
        ASSERT_EQ(waveInGetCounters(hwi, &c), MMSYSERR_NOERROR);
        const double toldMs = 1000.0 * static_cast<double>(c.framesStalled) / kRate;
        const std::vector<CBufferSink::News> news = sink.AllNews();
        const auto flowing =
            std::count(news.begin(), news.end(), CBufferSink::News{MM_WIM_FLOWING, 0});
        if (row.lostMs > 0) {
            EXPECT_NEAR(toldMs, row.lostMs, row.withinMs);
        } else {
            EXPECT_EQ(c.framesStalled, 0u) << toldMs << " ms told";
            EXPECT_EQ(flowing, 0);
        }
        // Told as the readings show it, each time with the news, but for what the stop's
        // reckoning counts.
        EXPECT_EQ(flowing > 0, before.framesStalled > 0);
        EXPECT_EQ(c.framesLate, 0u);
        EXPECT_GT(c.framesCaptured, static_cast<std::uint64_t>((row.playS - 1) * kRate) -
                                        static_cast<std::uint64_t>(row.lostMs * kRate / 1000));
        EXPECT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    }
}

TEST_F(WaveInTest, TheLedgerTellsEveryGapAndNoDrift) {
    PlayLedgerRows(
        source_,
        {
            {"a gap", kPulse, 100, 20, 60, 0.06},
            {"a gap", kPulse, -100, 20, 30, 0.03},
            {"a gap", kPulse, -100, 20, 400, 0.4},
            {"a gap", kPulse, 100, 20, 3000, 3},
            {"a gap", kQuantum, 100, 20, 20, 0.02},
            {"a gap", kQuantum, -100, 20, 100, 0.1},
            {"a gap", kQuantum, 100, 20, 1000, 1},
            {"a gap", kPipeWirePulse, 100, 20, 60, 0.06},
            {"a gap", kPipeWirePulse, -100, 20, 3000, 3},
            {"a gap", kUneven, 100, 20, 55, 0.055},
            {.name = "100 ms, and 60 ms 0.6 s later",
             .rhythm = kPulse,
             .ppm = 100,
             .playS = 20,
             .lostMs = 160,
             .gapS = 0.1,
             .count = 2,
             .apartS = 0.7,
             .lastGapS = 0.06},
            {"two gaps 0.6 s apart", kQuantum, -100, 20, 120, 0.06, 2, 0.66},
            {"10 ms lost every 0.5 s for a minute", kQuantum, 100, 130, 1200, 0.01, 120, 0.51},
            {"10 ms lost every 0.5 s for a minute", kPulse, -100, 130, 1200, 0.01, 120, 0.51},
            {"no gap", kUneven, -100, 600, 0},
            {"no gap", kPulse, 100, 3600, 0},
            {"no gap", kQuantum, -100, 3600, 0},
        });
}

// The gaps as the real servers hand them back (measured with source_gaps and the ledger's
// readings): PulseAudio hands over the last frames it had partway into a suspend; PipeWire
// after a pause hands over its own frames in part of the gap's place, a chunk at a time in
// quick reads, and only the rest is lost. A server held up for a while, or keeping frames
// back, hands them over late and loses nothing.
TEST_F(WaveInTest, TheLedgerTellsAGapAsTheServersHandItBack) {
    // clang-format off
    PlayLedgerRows(source_, {
        {"the last frames into the gap", kPulse, 100, 20, 3000, 3, 1, 0, 0.5},
        {"the last frames into the gap", kPulse, 100, 20, 400, 0.4, 1, 0, 0.3},
        {"held back until after the gap", kPulse, -100, 20, 1000, 1, 1, 0, 0, 0.2},
        {"the server's own frames in its place", kPipeWirePulse, -100, 20, 2600, 3, 1, 0, 0, 0,
         0.4},
        {"the server's own frames in its place", kQuantum, 100, 20, 2700, 3, 1, 0, 0, 0, 0.3},
        {"the same, read 8 ms apart", kQuantum, -100, 20, 2700, 3, 1, 0, 0, 0, 0.3, 0, 0,
         0, 0, 0, 0.008},
        {"deliveries 85 ms late", kPulse, 100, 20, 0, 0, 1, 0, 0, 0, 0, 0.085, 3},
        {"deliveries 120 ms late", kPipeWirePulse, -100, 20, 0, 0, 1, 0, 0, 0, 0, 0.12, 6},
        {"50 ms kept back for 2 s", kPulse, 100, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.05, 10, 2},
        {"50 ms kept back for good from 5 s on", kQuantum, -100, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0,
         0.05, 5, 100},
        {"most of a fragment kept back for 6 s", kPulse, -100, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0,
         0.2, 10, 6},
        {.name = "a pause carried on in the position at the first delivery after it",
         .rhythm = kPipeWireAlsa,
         .ppm = 100,
         .playS = 20,
         .lostMs = 3000,
         .gapS = 3,
         .carriedS = 0.45},
        {"a gap", kPipeWireAlsa, -100, 20, 400, 0.4},
        {.name = "the buffer full while the server catches up with its own frames",
         .rhythm = kPipeWireAlsa,
         .ppm = 100,
         .playS = 20,
         .lostMs = 1500,
         .gapS = 3,
         .fillS = 1.5,
         .fullWhileFilling = true},
        {"the server's own frames in its place", kPipeWireAlsa, 100, 20, 2700, 3, 1, 0, 0, 0, 0.3},
        {"no frames for 0.8 s before STOP", kPulse, 100, 20, 800, 30, 1, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0.0002, true, 19.2},
        {"no frames for 0.8 s before STOP", kQuantum, -100, 20, 800, 30, 1, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0.0002, true, 19.2},
        {"50 ms held back for 0.4 s before STOP", kPulse, 100, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0,
         0.05, 19.6, 10},
        {"50 ms held back for 0.4 s before STOP", kQuantum, 100, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0,
         0.05, 19.6, 10},
    });
    // clang-format on
}

// A source that gives no position: the frames read against the clock, with a period's
// tolerance, tell what stands out of the server's rhythm.
TEST_F(WaveInTest, WithoutAPositionTheFramesReadTellTheGaps) {
    // clang-format off
    PlayLedgerRows(source_, {
        {"a gap", kPulse, 100, 20, 400, 0.4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0002, false, -1, -1, 50},
        {"a gap", kQuantum, -100, 20, 3000, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0002, false, -1, -1, 50},
        {"a gap", kPulseShort, 100, 20, 60, 0.06, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0002, false, -1, -1, 50},
        {"no frames for 0.8 s before STOP", kPulse, 100, 20, 800, 30, 1, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0.0002, false, 19.2, -1, 50},
        {"50 ms held back for 0.4 s before STOP", kPulse, -100, 20, 0, 0, 1, 0, 0, 0, 0, 0, 0,
         0.05, 19.6, 10, 0.0002, false, -1, -1, 50},
        {"deliveries 85 ms late", kPulse, 100, 20, 0, 0, 1, 0, 0, 0, 0, 0.085, 3, 0, 0, 0,
         0.0002, false, -1, -1, 50},
        {"the server's own frames in its place", kPipeWirePulse, 100, 20, 1000, 3, 1, 0, 0, 0, 2,
         0, 0, 0, 0, 0, 0.0002, false, -1, -1, 50},
        {"the same, read 8 ms apart", kQuantum, -100, 20, 2500, 3, 1, 0, 0, 0, 0.5, 0, 0, 0, 0,
         0, 0.008, false, -1, -1, 50},
        {"no gap", kPipeWirePulse, 100, 3600, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0002, false, -1, -1, 50},
    });
    // clang-format on
}

}  // namespace
