// SPDX-License-Identifier: GPL-3.0-or-later
// What one meter tick costs the GUI thread: the tick's arithmetic, the invalidation of what
// changed and its repaint, with the window shown, over a scripted recording at 8000 Hz
// 16-bit stereo. Offscreen unless QT_QPA_PLATFORM says otherwise (run under Xvfb with
// QT_QPA_PLATFORM=xcb, the flush to the X server counts too).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/RecorderDlg.h"
#include "platform/mm/CaptureSource.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/mm/WaveInNotify.h"
#include "platform/winsys/WinApp.h"
#include "res/Resource.h"

namespace {

CWinApp g_app;

QApplication& App() {
    static int argc = 1;
    static char name[] = "tuvlan_bench_tick";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program itself does (AfxWinMain).
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    static QApplication qapp(argc, argv);
    return qapp;
}

// Half a second of 8 kHz 16-bit stereo, every sample at the magnitudes given.
std::vector<BYTE> Buffer(int left, int right) {
    std::vector<BYTE> out;
    for (int i = 0; i < 4000 * 2; ++i) {
        const int m = i % 2 == 0 ? left : right;
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(i % 4 < 2 ? m : -m));
        out.push_back(static_cast<BYTE>(s & 0xFF));
        out.push_back(static_cast<BYTE>(s >> 8));
    }
    return out;
}

class Recording {
public:
    Recording() : source_(std::make_shared<ScriptedCaptureSource>()) {
        App();
        SetCaptureSourceFactory([s = source_] { return s; });
        // One buffer is handed over and then ticked on for seconds: on the device's clock,
        // which stands still, not a stream that stalls, whose ticks would show no input.
        dlg_ = std::make_unique<CRecorderDlg>();
        if (!dlg_->Create(IDD_TUVLAN_DIALOG)) return;
        dlg_->GetWidget()->show();
        for (UINT id : {IDC_RATE_8K, IDC_STEREO, IDC_BITS_16}) Click(id);
        dlg_->SetDlgItemText(IDC_FILE, file_.c_str());
        dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (!dlg_->IsRecording()) return;
        dlg_->KillTimer(1);  // every tick is the benchmark's
        // Sound once, so that the recording never stops by itself.
        Feed(Buffer(8000, 8000));
        Tick();
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
    ~Recording() {
        if (dlg_) {
            if (dlg_->IsRecording())
                dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
            dlg_->DestroyWindow();
        }
        SetCaptureSourceFactory({});
        std::remove(file_.c_str());
    }
    bool Ok() const { return dlg_ && dlg_->IsRecording(); }

    void Click(UINT id) {
        qobject_cast<QAbstractButton*>(dlg_->GetDlgItem(static_cast<int>(id))->GetWidget())
            ->click();
    }
    // A buffer from the device, handled by the recorder before this returns.
    void Feed(const std::vector<BYTE>& bytes) {
        source_->Push(bytes);
        source_->WaitUntilIdle(5000);
        QApplication::processEvents();
    }
    void Tick() {
        dlg_->SendMessage(WM_TIMER, 1, 0);
        QApplication::processEvents();  // the repaint, and the flush to the screen
    }
    // Ticks until the meters show what the input they have gives.
    void Settle() {
        for (int i = 0; i < 30; ++i) Tick();
    }

private:
    std::shared_ptr<ScriptedCaptureSource> source_;
    std::unique_ptr<CRecorderDlg> dlg_;
    const std::string file_ = (QDir::tempPath() + "/tuvlan-tick-bench.wav").toStdString();
};

// Silence: nothing changes on screen.
void QuietTick(benchmark::State& state) {
    Recording r;
    if (!r.Ok()) return state.SkipWithError("the recording did not start");
    r.Feed(Buffer(0, 0));
    r.Settle();
    for (auto _ : state) r.Tick();
}

// A steady level: the bar falls one segment under its hold and rises back by turns, so its
// top segment goes on and off, one segment a meter each tick.
void OneSegmentTick(benchmark::State& state) {
    Recording r;
    if (!r.Ok()) return state.SkipWithError("the recording did not start");
    r.Feed(Buffer(19661, 19661));  // 12 segments
    r.Settle();
    for (auto _ : state) r.Tick();
}

// The noise display swung from full to empty on one side and back on the other by turns:
// 20 segments a meter each tick, the lamp staying as it is. Handing over each tick's
// buffer is not timed.
void FullSwingTick(benchmark::State& state) {
    Recording r;
    if (!r.Ok()) return state.SkipWithError("the recording did not start");
    r.Click(IDC_SHOWNOISE);
    const std::vector<BYTE> swings[] = {Buffer(400, 0), Buffer(0, 400)};  // noise 24 and 0
    r.Feed(swings[1]);
    r.Settle();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.Feed(swings[n++ % 2]);
        state.ResumeTiming();
        r.Tick();
    }
}

}  // namespace

BENCHMARK(QuietTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneSegmentTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullSwingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
