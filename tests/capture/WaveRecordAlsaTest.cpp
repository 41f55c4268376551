// SPDX-License-Identifier: GPL-3.0-or-later
// CWaveRecord through the real ALSA path: "default" is a file plugin reading a prepared
// raw file, unpaced. The eight buffers queued at Start are filled from the file's first
// eight buffers' worth, in order; what follows depends on how fast the buffers come back,
// so the tests look only at what the first eight decide.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "capture/WaveRecord.h"
#include "tests/support/AlsaFileInput.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

namespace {

struct Format {
    int channels, rate, bits;
    int align() const { return channels * bits / 8; }
    // What the device puts in one buffer: the half second rounded down to whole frames.
    std::size_t bufferBytes() const {
        const std::size_t half = static_cast<std::size_t>(align()) * rate * 500 / 1000;
        return half / align() * align();
    }
};

// A buffer's worth of one frame repeated.
std::vector<BYTE> Repeat(const Format& f, std::vector<BYTE> frame) {
    std::vector<BYTE> out;
    for (std::size_t i = 0; i < f.bufferBytes() / frame.size(); ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<BYTE> Slice(const std::vector<BYTE>& v, std::size_t at, std::size_t n) {
    return {v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n)};
}

long FileSize(const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

class WaveRecordAlsaTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        ASSERT_TRUE(owner_.Create(nullptr, "owner", 0, CRect(0, 0, 0, 0), nullptr, 0));
        record_ = std::make_unique<CWaveRecord>(&owner_);
    }
    void TearDown() override { record_.reset(); }

    // Runs the capture until the file holds at least dataBytes sample bytes.
    bool RecordUntil(const std::string& path, std::size_t dataBytes) {
        return PumpUntil([&] { return FileSize(path) >= 44 + static_cast<long>(dataBytes); });
    }

    std::vector<BYTE> DataOf(const std::string& path) {
        const std::vector<BYTE> file = ReadBytes(path);
        return file.size() < 44 ? std::vector<BYTE>() : Slice(file, 44, Le32(file, 40));
    }

    TempDir dir_;
    const std::string path_ = dir_.File("Track.wav");
    CWnd owner_;
    std::unique_ptr<CWaveRecord> record_;
};

// The gate at sensitivity 10 opens at the first buffer whose means add up to a fifth of
// full scale (656 in 16 bits, 3 in 8 bits); at -1 it writes from the first buffer on,
// silence included.
TEST_F(WaveRecordAlsaTest, GateDecidesWhereTheFileBegins) {
    const Format stereo16{2, 8000, 16}, stereo8{2, 8000, 8}, mono16{1, 11025, 16};
    struct Row {
        const char* name;
        Format format;
        int gate;
        std::vector<BYTE> first;  // the first buffer's worth of input
        std::size_t skipped;      // buffers the gate drops
    } rows[] = {
        {"16-bit means 655 then 656", stereo16, 10,
         Concat({Repeat(stereo16, {0x8F, 0x02, 0, 0}),        // 655, 0
                 Repeat(stereo16, {0x48, 0x01, 0x48, 0x01}),  // 328 + 328 = 656
                 Pattern(0, 6 * stereo16.bufferBytes())}),
         1},
        {"8-bit means 2 then 3", stereo8, 10,
         Concat({Repeat(stereo8, {129, 127}),  // 1 + 1
                 Repeat(stereo8, {130, 127}),  // 2 + 1
                 Pattern(0, 6 * stereo8.bufferBytes())}),
         1},
        {"open gate writes silence", mono16, -1,
         Concat({Repeat(mono16, {0, 0}), Pattern(0, 7 * mono16.bufferBytes())}), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t buffer = row.format.bufferBytes();
        const AlsaFileInput input(dir_.path().string(), row.first);
        std::filesystem::remove(path_);  // the last row's, until the new file takes the name
        ASSERT_TRUE(record_->OpenFile(path_.c_str(), row.format.channels, row.format.rate,
                                      row.format.bits, row.gate));
        ASSERT_TRUE(record_->Start());
        const std::size_t kept = 8 - row.skipped;  // of the eight decided buffers
        ASSERT_TRUE(RecordUntil(path_, kept * buffer));
        record_->Stop();
        const std::vector<BYTE> data = DataOf(path_);
        ASSERT_GE(data.size(), kept * buffer);
        EXPECT_TRUE(Slice(data, 0, kept * buffer) ==
                    Slice(row.first, row.skipped * buffer, kept * buffer));
    }
}

// With no file open the buffers keep circulating and the levels keep coming; a file
// opened meanwhile (a split) receives what follows.
TEST_F(WaveRecordAlsaTest, CaptureGoesOnWithNoFileOpen) {
    const Format f{2, 22050, 16};
    const AlsaFileInput input(dir_.path().string(),
                              Repeat(f, {0x00, 0x80, 0x10, 0x00}));  // -32768, 16
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 2, 22050, 16, -1));
    record_->CloseFile();
    ASSERT_TRUE(record_->Start());
    LevelSnapshot s{};
    ASSERT_TRUE(PumpUntil([&] {
        record_->GetLevels(&s);
        return s.peakL != 0;
    }));
    EXPECT_EQ(std::vector<int>({s.fullScale, s.peakL, s.peakR, s.meanL, s.meanR}),
              std::vector<int>({32768, 32768, 16, 32768, 16}));
    EXPECT_EQ(FileSize(path_), 44);

    const std::string next = dir_.File("Track002.wav");
    ASSERT_TRUE(record_->OpenFile(next.c_str(), 2, 22050, 16, -1));
    EXPECT_TRUE(RecordUntil(next, f.bufferBytes()));
    record_->Stop();
    EXPECT_EQ(FileSize(path_), 44);
    EXPECT_EQ(PythonWavInfo(next).rate, 22050);
}

TEST_F(WaveRecordAlsaTest, StartFailsAndUndoesEverythingWhenDefaultCannotOpen) {
    {
        const AlsaFileInput broken = AlsaFileInput::Broken(dir_.path().string());
        ASSERT_TRUE(record_->OpenFile(path_.c_str(), 2, 44100, 16, -1));
        EXPECT_FALSE(record_->Start());
        EXPECT_FALSE(record_->IsCapturing());
        EXPECT_EQ(record_->GetSafeHwnd(), nullptr);
        record_->CloseFile();
        EXPECT_EQ(ReadBytes(path_).size(), 44u);
    }
    const AlsaFileInput input(dir_.path().string(), Pattern(0, 8 * 88200));
    ASSERT_TRUE(record_->OpenFile(path_.c_str(), 2, 44100, 16, -1));
    ASSERT_TRUE(record_->Start());
    EXPECT_TRUE(RecordUntil(path_, 88200));
    record_->Stop();
}

// Every format the dialog offers, written through ALSA and read back by two readers.
TEST_F(WaveRecordAlsaTest, EveryFormatAndRateReadsBack) {
    for (int rate : {8000, 11025, 22050, 44100}) {
        for (int channels : {1, 2}) {
            for (int bits : {8, 16}) {
                const Format f{channels, rate, bits};
                SCOPED_TRACE(testing::Message()
                             << channels << " ch " << rate << " Hz " << bits << " bit");
                const std::size_t buffer = f.bufferBytes();
                const std::vector<BYTE> input = Pattern(0, 8 * buffer);
                const AlsaFileInput alsa(dir_.path().string(), input);
                std::filesystem::remove(path_);  // the last one's, until this takes the name
                ASSERT_TRUE(record_->OpenFile(path_.c_str(), channels, rate, bits, -1));
                ASSERT_TRUE(record_->Start());
                ASSERT_TRUE(RecordUntil(path_, 3 * buffer));
                record_->Stop();

                const std::vector<BYTE> file = ReadBytes(path_);
                const std::uint32_t dataBytes = Le32(file, 40);
                EXPECT_EQ(dataBytes % f.align(), 0u);  // whole frames, the tail at STOP included
                EXPECT_EQ(file.size(), 44 + dataBytes + dataBytes % 2);
                EXPECT_EQ(Le32(file, 4), file.size() - 8);
                EXPECT_TRUE(Slice(file, 44, 3 * buffer) == Slice(input, 0, 3 * buffer));

                const WavInfo expected{rate, channels, bits,
                                       static_cast<long>(dataBytes) / f.align(), ""};
                EXPECT_EQ(PythonWavInfo(path_), expected) << PythonWavInfo(path_).error;
                EXPECT_EQ(SoxiWavInfo(path_), expected) << SoxiWavInfo(path_).error;
            }
        }
    }
}

}  // namespace
