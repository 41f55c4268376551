// What one meter tick costs the GUI thread: the tick's arithmetic, the invalidation of what
// changed and its repaint, with the window shown. Offscreen unless QT_QPA_PLATFORM says
// otherwise (run under Xvfb with QT_QPA_PLATFORM=xcb, the flush to the X server counts too).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "console/RecorderDlg.h"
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

// Ticks with no audio, so each one lowers the bars by one segment from what is set first:
// `bar(n)` gives the bars before tick n.
template <class Bar>
void Ticks(benchmark::State& state, Bar bar) {
    App();
    auto dlg = std::make_unique<CRecorderDlg>();
    if (!dlg->Create(IDD_TUVLAN_DIALOG)) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    dlg->GetWidget()->show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        dlg->m_nBarL = dlg->m_nBarR = bar(n++);
        dlg->m_nIdleTicks = -1;  // sound was heard: no automatic stop
        dlg->SendMessage(WM_TIMER, 1, 0);
        QApplication::processEvents();  // the repaint, and the flush to the screen
    }
    dlg->DestroyWindow();
}

// Silence: nothing changes on screen.
void QuietTick(benchmark::State& state) {
    Ticks(state, [](int) { return 0; });
}

// A steady level: the bar's top segment goes on and off, one segment a meter.
void OneSegmentTick(benchmark::State& state) {
    Ticks(state, [](int n) { return 12 + n % 2; });
}

// Full and empty by turns: 19 segments a meter.
void FullSwingTick(benchmark::State& state) {
    Ticks(state, [](int n) { return n % 2 ? 20 : 0; });
}

}  // namespace

BENCHMARK(QuietTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneSegmentTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullSwingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
