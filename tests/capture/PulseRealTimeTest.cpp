// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings in real time through ALSA's pulse plugin, run by with-pulse.sh: a known
// signal played with paplay into the null sink must be found in the track file sample
// for sample, with no frame lost or repeated where one buffer ends and the next begins,
// even when the GUI thread stalls for three seconds in the middle, or when the disk holds
// the sync of a file completed at a split for five.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QThread>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "capture/WaveRecord.h"
#include "tests/support/FaultySync.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

extern char** environ;

namespace {

constexpr std::size_t kFrameBytes = 4;      // 16-bit stereo
constexpr std::size_t kRate = 44100;        // [frames/s]
constexpr std::size_t kLeadIn = kRate / 4;  // [frames] the server may not pass on exactly
constexpr std::size_t kTail = kRate / 4;    // [frames]

// Plays a raw 16-bit stereo file through the default sink; returns the child's id.
pid_t StartPaplay(const std::string& raw) {
    std::string program = "paplay";
    std::string args[] = {"--raw",        "--format=s16le", "--rate=44100",
                          "--channels=2", "--volume=65536", raw};
    char* argv[] = {program.data(), args[0].data(), args[1].data(), args[2].data(),
                    args[3].data(), args[4].data(), args[5].data(), nullptr};
    pid_t pid = -1;
    return posix_spawnp(&pid, "paplay", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

struct RealTimeCase {
    const char* name;
    std::size_t signalFrames;  // compared sample for sample
    int stallMs;               // the GUI thread handles nothing for this long, mid-signal
    int splitSyncMs;           // a split mid-signal, whose file's sync the disk holds this long
};

void PrintTo(const RealTimeCase& c, std::ostream* os) {
    *os << c.signalFrames << " frames, the GUI thread stalled " << c.stallMs << " ms";
}

class PulseRealTime : public testing::TestWithParam<RealTimeCase> {};

TEST_P(PulseRealTime, PlayedSignalIsRecordedSampleForSample) {
    const std::size_t kSignal = GetParam().signalFrames;
    GuiTestApp();
    TempDir dir;
    const std::vector<BYTE> stream = Pattern(0, (kLeadIn + kSignal + kTail) * kFrameBytes);
    const std::string raw = dir.File("signal.raw");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()),
               static_cast<std::streamsize>(stream.size()));
    const std::vector<BYTE> signal(stream.begin() + kLeadIn * kFrameBytes,
                                   stream.begin() + (kLeadIn + kSignal) * kFrameBytes);

    CWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, "owner", 0, CRect(0, 0, 0, 0), nullptr, 0));
    auto record = std::make_unique<CWaveRecord>(&owner);
    const std::string path = dir.File("Track.wav");
    const std::string nextPath = dir.File("Track001.wav");
    FaultySync sync(FaultySync::Mode::kSucceed, 0);
    ASSERT_TRUE(record->OpenFile(path.c_str(), 2, 44100, 16, -1));
    ASSERT_TRUE(record->Start()) << "ALSA default (pulse) did not open";
    Pump(500);

    const pid_t player = StartPaplay(raw);
    ASSERT_GT(player, 0);
    int status = 0;
    bool ended = false;
    if (GetParam().stallMs > 0) {
        // Eight half-second buffers hold four seconds while nothing hands them back.
        Pump(1500);
        QThread::msleep(static_cast<unsigned long>(GetParam().stallMs));
    }
    if (GetParam().splitSyncMs > 0) {
        // The server's first frames may come only seconds after the start: a split within
        // the signal waits for them.
        ASSERT_TRUE(PumpUntil([&] { return ReadBytes(path).size() >= 44 + 3 * 88200; }, 10000));
        sync.HoldDataSyncs(std::chrono::milliseconds(GetParam().splitSyncMs));
        const auto before = std::chrono::steady_clock::now();
        record->CloseFile();
        ASSERT_TRUE(record->OpenFile(nextPath.c_str(), 2, 44100, 16, -1));
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - before;
        std::printf("split with the sync held %d ms: the GUI thread waited %.1f ms\n",
                    GetParam().splitSyncMs, took.count());
        ASSERT_TRUE(sync.WaitForHeldSyncs(1, 5000));
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return ended = ended || ::waitpid(player, &status, WNOHANG) == player; }, 20000));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "paplay failed";
    Pump(1500);  // the last buffers of the signal fill and arrive
    sync.Release();
    record->Stop();
    EXPECT_EQ(record->GetLostFrames(), 0u);

    std::vector<BYTE> data;
    for (const std::string& p : {path, nextPath}) {
        if (p == nextPath && GetParam().splitSyncMs == 0) break;
        const std::vector<BYTE> file = ReadBytes(p);
        ASSERT_GE(file.size(), 44u) << p;
        data.insert(data.end(), file.begin() + 44, file.begin() + 44 + Le32(file, 40));
    }
    // The signal's first 64 frames, at a frame boundary of the recording.
    std::size_t at = 0;
    bool found = false;
    for (; at + signal.size() <= data.size(); at += kFrameBytes) {
        if (std::equal(signal.begin(), signal.begin() + 64 * kFrameBytes, data.begin() + at)) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "signal not in the " << data.size() << " recorded bytes";

    std::size_t mismatched = 0, first = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (data[at + i] != signal[i] && mismatched++ == 0) first = i;
    }
    EXPECT_EQ(mismatched, 0u) << "first difference at signal frame " << first / kFrameBytes
                              << " (recording byte " << at + first << ", buffer boundary every "
                              << 88200 << " bytes)";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PulseRealTime,
    testing::Values(RealTimeCase{"SixBufferBoundaries", 3 * kRate, 0, 0},
                    RealTimeCase{"GuiStalledThreeSeconds", 7 * kRate, 3000, 0},
                    RealTimeCase{"SyncHeldFiveSecondsAtASplit", 8 * kRate, 0, 5000}),
    [](const testing::TestParamInfo<RealTimeCase>& row) { return row.param.name; });

}  // namespace
