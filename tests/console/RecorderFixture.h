// SPDX-License-Identifier: GPL-3.0-or-later
// A recorder dialog built offscreen over a scripted input device, with its message boxes
// answered and recorded, for driving it the way its own window would.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/WaveRecord.h"
#include "console/RecorderDlg.h"
#include "platform/mm/CaptureSource.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/mm/WaveInNotify.h"
#include "platform/winsys/ModalHook.h"
#include "res/Resource.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempDir.h"

inline std::vector<BYTE> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t Le32(const std::vector<BYTE>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

inline std::uint16_t Le16(const std::vector<BYTE>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A message's second line about a file: "path": the system's reason.
inline std::string Reason(const std::string& path, const char* why) {
    std::string r = "\"";
    r += path;
    r += "\": ";
    r += why;
    return r;
}

// The sample bytes of a finished track file, after checking that its sizes agree.
inline std::vector<BYTE> SampleBytes(const std::string& path) {
    const std::vector<BYTE> file = ReadFileBytes(path);
    EXPECT_GE(file.size(), 44u) << path;
    if (file.size() < 44) return {};
    const std::uint32_t dataSize = Le32(file, 40);
    EXPECT_EQ(Le32(file, 4), file.size() - 8) << path;
    EXPECT_EQ(44u + dataSize + (dataSize & 1), file.size()) << path;
    return {file.begin() + 44, file.begin() + 44 + dataSize};
}

// 16-bit frames whose every sample has magnitude `mean` (signs alternating), with the
// first frame's samples at `peak` when given.
inline std::vector<BYTE> Frames16(int frames, int channels, int meanL, int meanR, int peak = 0) {
    std::vector<BYTE> out;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            int v = c == 0 ? meanL : meanR;
            if (i == 0 && peak > 0) v = peak;
            if (i % 2) v = -v;
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
            out.push_back(static_cast<BYTE>(s & 0xFF));
            out.push_back(static_cast<BYTE>(s >> 8));
        }
    }
    return out;
}

// 16-bit stereo frames with a different level on each side: magnitudes meanL and meanR,
// and the first frame at peakL and peakR.
inline std::vector<BYTE> StereoFrames16(int frames, int meanL, int meanR, int peakL, int peakR) {
    std::vector<BYTE> out = Frames16(frames, 2, meanL, meanR);
    for (int c = 0; c < 2; ++c) {
        const auto s =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(c == 0 ? peakL : peakR));
        out[static_cast<std::size_t>(2 * c)] = static_cast<BYTE>(s & 0xFF);
        out[static_cast<std::size_t>(2 * c + 1)] = static_cast<BYTE>(s >> 8);
    }
    return out;
}

class RecorderFixture : public testing::Test {
protected:
    // Rates, channels and widths as radio indices; 8000 Hz keeps the buffers small.
    struct Format {
        int rate = 0, channels = 0, bits = 1;
    };

    void SetUp() override {
        GuiTestApp();
        source_ = std::make_shared<ScriptedCaptureSource>();
        SetCaptureSourceFactory([s = source_] { return s; });
        ModalHook::Set([this](QWidget* shown) {
            if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                // The message, and on its own the line that says why, if there is one.
                const std::string text = box->text().toStdString();
                const std::size_t nl = text.find('\n');
                messages_.push_back(text.substr(0, nl));
                reasons_.push_back(nl == std::string::npos ? "" : text.substr(nl + 1));
                captions_.push_back(box->windowTitle().toStdString());
                if (onMessage_) onMessage_();
                box->accept();
            }
        });
        dlg_ = std::make_unique<CRecorderDlg>();
        ASSERT_TRUE(dlg_->Create(IDD_TUVLAN_DIALOG));
    }

    void TearDown() override {
        if (dlg_) dlg_->DestroyWindow();
        dlg_.reset();
        ModalHook::Set({});
        SetCaptureSourceFactory({});
        SetWaveInTiming({});
    }

    // A dialog whose track files are full at maxRiffSize bytes of RIFF size.
    void Rebuild(std::uint64_t maxRiffSize) {
        dlg_->DestroyWindow();
        dlg_ = std::make_unique<CRecorderDlg>(nullptr, maxRiffSize);
        ASSERT_TRUE(dlg_->Create(IDD_TUVLAN_DIALOG));
    }

    // The format as the user picks it: a click on one radio button of each group.
    void UseFormat(Format f) {
        ClickControl(static_cast<int>(IDC_RATE_8K) + f.rate);
        ClickControl(static_cast<int>(IDC_MONO) + f.channels);
        ClickControl(static_cast<int>(IDC_BITS_8) + f.bits);
    }
    // A mouse-less click on a button, check box or radio button: it toggles or selects the
    // control the way the user's click does and notifies the dialog.
    void ClickControl(int id) {
        auto* button = qobject_cast<QAbstractButton*>(dlg_->GetDlgItem(id)->GetWidget());
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    CRecorderDlg::TickState State() const { return dlg_->GetTickState(); }
    void SetName(const std::string& name) { dlg_->SetDlgItemText(IDC_FILE, name.c_str()); }
    std::string BoxText() const {
        CString text;
        dlg_->GetDlgItemText(IDC_FILE, text);
        return static_cast<LPCTSTR>(text);
    }
    void Check(int id, bool on) {
        dlg_->SendDlgItemMessage(id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    void Click(int id) {
        dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }

    // RECORD, with the real 200 ms timer taken away so that the test gives every tick.
    void Record() {
        Click(IDOK);
        if (dlg_->IsRecording()) dlg_->KillTimer(1);
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) dlg_->SendMessage(WM_TIMER, 1, 0);
    }
    // Bytes from the device, handled by the recorder before this returns.
    void Feed(const std::vector<BYTE>& bytes) {
        source_->Push(bytes);
        ASSERT_TRUE(source_->WaitUntilIdle(5000));
        PumpPosted();
    }
    // Handles what the device posts until done() holds.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            PumpPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // One whole buffer (half a second) of 16-bit audio at 8000 Hz.
    void FeedBuffer16(int channels, int meanL, int meanR, int peak = 0) {
        Feed(Frames16(4000, channels, meanL, meanR, peak));
    }

    TempDir dir_;
    std::shared_ptr<ScriptedCaptureSource> source_;
    std::unique_ptr<CRecorderDlg> dlg_;
    std::vector<std::string> messages_;  // first lines
    std::vector<std::string> reasons_;   // second lines
    std::vector<std::string> captions_;
    std::function<void()> onMessage_;  // runs while a message box is up
};

inline constexpr const char* kFileMessage = "WAVEファイルを作成できませんでした";
inline constexpr const char* kStartMessage = "録音が開始できませんでした";
inline constexpr const char* kWriteMessage = "WAVEファイルに書き込めませんでした";
inline constexpr const char* kLostMessageEnd = "秒分の音声を録音できませんでした";
inline constexpr const char* kInputLostMessage = "録音の入力が失われました";
