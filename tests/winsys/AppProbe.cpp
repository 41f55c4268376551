// A program made of nothing but an application object, for the start-up test: it reports
// what InitInstance saw and ends the way it is told.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinApp.h"
#include "platform/winsys/Wnd.h"

namespace {

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override {
        std::printf("name=%s qapp=%d\n", AfxGetAppName(), QApplication::instance() != nullptr);
        const QStringList args = QApplication::arguments();
        const bool run = args.contains("--run");
        const bool box = args.contains("--box");
        const bool wait = args.contains("--wait") || box;
        if (run || wait) {
            // A main window that closes itself once the loop runs, or waits to be closed.
            m_main.Create(nullptr, "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
            m_pMainWnd = &m_main;
            if (run) m_main.PostMessage(WM_CLOSE);
            if (box) {
                // A box waiting for an answer when the signal comes, and one asked after it.
                ModalHook::Set([](QWidget*) {
                    std::printf("ready\n");
                    std::fflush(stdout);
                    ModalHook::Set({});
                });
                QTimer::singleShot(0, [this] {
                    m_main.MessageBox("first");
                    m_main.MessageBox("second");
                });
            } else if (wait) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        }
        return run || wait ? TRUE : FALSE;
    }
    int ExitInstance() override {
        std::printf("exit main=%d\n", m_main.GetSafeHwnd() != nullptr);
        return 3;
    }

private:
    CWnd m_main;
};

CProbeApp theApp;

}  // namespace
