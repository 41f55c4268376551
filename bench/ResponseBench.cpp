// SPDX-License-Identifier: GPL-3.0-or-later
// What the program itself adds to the meter's response: from the moment the device hands
// over the last frame of a loud buffer to the first lit segment in the window's backing
// store, with the real 200 ms timer, over the scripted device (offscreen). The steps fall
// at random moments against the tick.
//
//     tuvlan_bench_response [steps]
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/MeterGeometry.h"
#include "console/RecorderDlg.h"
#include "platform/mm/CaptureSource.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/mm/WaveInNotify.h"
#include "platform/winsys/WinApp.h"
#include "res/Resource.h"

namespace {

CWinApp g_app;

// Half a second of 8 kHz 16-bit stereo, every sample at the magnitude given.
std::vector<BYTE> Buffer(int magnitude) {
    std::vector<BYTE> out;
    for (int i = 0; i < 4000 * 2; ++i) {
        const auto s = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(i % 4 < 2 ? magnitude : -magnitude));
        out.push_back(static_cast<BYTE>(s & 0xFF));
        out.push_back(static_cast<BYTE>(s >> 8));
    }
    return out;
}

void Spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    const int steps = argc > 1 ? std::atoi(argv[1]) : 12;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    char name[] = "tuvlan_bench_response";
    char* qargv[] = {name, nullptr};
    QApplication qapp(qargc, qargv);

    auto source = std::make_shared<ScriptedCaptureSource>();
    SetCaptureSourceFactory([source] { return source; });
    // The scripted device hands over one buffer at a time with pauses of seconds between
    // them: on its own clock, which stands still, not a stream that stalls, whose meters
    // would go dark and whose gaps would be told as lost audio.
    auto dlg = std::make_unique<CRecorderDlg>();
    if (!dlg->Create(IDD_TUVLAN_DIALOG)) return 1;
    dlg->GetWidget()->show();
    // 8000 Hz (small buffers) 16-bit stereo, picked as the user would.
    for (UINT id : {IDC_RATE_8K, IDC_STEREO, IDC_BITS_16})
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(static_cast<int>(id))->GetWidget())->click();
    const std::string file = (QDir::tempPath() + "/tuvlan-response-bench.wav").toStdString();
    dlg->SetDlgItemText(IDC_FILE, file.c_str());
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (!dlg->IsRecording()) return 1;

    CRect frame;
    dlg->GetDlgItem(IDC_METER_L)->GetWindowRect(&frame);
    dlg->ScreenToClient(&frame);
    const CRect first = meter::SegmentRect(frame, 0);
    const QRgb lit = qRgb(0, 255, 0);
    QWidget* w = dlg->GetWidget();
    const auto shownLit = [&] {
        const QImage img = w->screen()->grabWindow(w->winId()).toImage();
        return img.pixel((first.left + first.right) / 2, (first.top + first.bottom) / 2) == lit;
    };

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> phase(0, 400);
    std::vector<double> ms;
    const std::vector<BYTE> quiet = Buffer(0), loud = Buffer(16000);
    for (int i = 0; i < steps; ++i) {
        // Quiet until the bars and holds are out.
        source->Push(quiet);
        Spin(4600);
        Spin(phase(rng));
        if (shownLit()) continue;
        QElapsedTimer t;
        source->Push(loud);
        t.start();
        while (!shownLit() && t.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
    dlg->DestroyWindow();
    std::remove(file.c_str());
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return 1;
    std::printf(
        "full buffer handed over to the first lit segment [ms], %zu steps: median %.1f, "
        "min %.1f, max %.1f\n",
        ms.size(), ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
