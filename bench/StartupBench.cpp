// SPDX-License-Identifier: GPL-3.0-or-later
// Where the time to the first painted window goes, phase by phase, in the order the
// program meets them: Qt's start-up (the platform plugin and the connection to the
// display), the fonts (fontconfig's set-up and the template font's metrics), building the
// dialog from its template, and showing it up to the end of its first paint. Run it
// under Xvfb with QT_QPA_PLATFORM=xcb; with TUVLAN_T0 set to the caller's monotonic time
// [s] just before it started this program, the time to main() is given too.
//
//     TUVLAN_T0=... tuvlan_bench_startup
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "console/RecorderDlg.h"
#include "platform/winsys/DialogUnits.h"
#include "platform/winsys/WinApp.h"
#include "res/Resource.h"

namespace {

CWinApp g_app;

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Notes the end of the first paint event of the widget it watches.
class FirstPaint : public QObject {
public:
    double at = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && at == 0) {
            static_cast<QWidget*>(o)->removeEventFilter(this);
            QApplication::sendEvent(o, e);  // paint now, then note the time
            at = Now();
            return true;
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const double t0 = Now();
    const char* caller = std::getenv("TUVLAN_T0");
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const double t1 = Now();
    const QFontMetrics metrics(DialogUnits::TemplateFont("ＭＳ Ｐゴシック", 9));
    [[maybe_unused]] const int h = metrics.height();
    const double t2 = Now();
    auto dlg = std::make_unique<CRecorderDlg>();
    if (!dlg->Create(IDD_TUVLAN_DIALOG)) return 1;
    const double t3 = Now();
    FirstPaint first;
    dlg->GetWidget()->installEventFilter(&first);
    dlg->GetWidget()->show();
    while (first.at == 0 && Now() - t3 < 5) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();  // the flush
    const double t4 = Now();
    if (caller) std::printf("to main %.1f ms, ", (t0 - std::atof(caller)) * 1000);
    std::printf(
        "Qt start-up %.1f ms, fonts %.1f ms, template %.1f ms, show and first paint %.1f "
        "ms\n",
        (t1 - t0) * 1000, (t2 - t1) * 1000, (t3 - t2) * 1000, (t4 - t3) * 1000);
    dlg->DestroyWindow();
    return 0;
}
