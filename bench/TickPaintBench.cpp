// What one meter tick costs the GUI thread: the tick's arithmetic, the invalidation of
// the three frame rectangles and their repaint, offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "console/RecorderDlg.h"
#include "platform/winsys/WinApp.h"
#include "res/Resource.h"

namespace {

CWinApp g_app;

void TickAndRepaint(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "tuvlan_bench_tick";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    auto dlg = std::make_unique<CRecorderDlg>();
    if (!dlg->Create(IDD_TUVLAN_DIALOG)) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        // Alternate bar lengths so every repaint changes pixels.
        dlg->m_nBarL = dlg->m_nBarR = (n++ % 2) ? 20 : 0;
        dlg->SendMessage(WM_TIMER, 1, 0);
        dlg->UpdateWindow();
    }
    dlg->DestroyWindow();
}

}  // namespace

BENCHMARK(TickAndRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
