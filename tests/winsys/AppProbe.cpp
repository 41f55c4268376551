// SPDX-License-Identifier: GPL-3.0-or-later
// A program made of nothing but an application object, for the start-up test: it reports
// what InitInstance saw and ends the way it is told.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/process/TerminationSignals.h"
#include "platform/winsys/FileDialog.h"
#include "platform/winsys/Menu.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinApp.h"
#include "platform/winsys/Wnd.h"

namespace {

// Where the probe reports: standard output, or the file named after --streams.
FILE* g_out = stdout;

// errno as main finds it, or as near as the probe can see: its own initialisers run after
// the start-up entries and the libraries' initialisers, just before main.
const int g_errnoAtStart = errno;

void Say(const char* line) {
    std::fprintf(g_out, "%s\n", line);
    std::fflush(g_out);
}

// Where each standard stream leads, one line each ("0 /dev/null").
std::string StandardStreams() {
    std::string where;
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code ec;
        const auto target =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        where += std::to_string(fd) + " " + (ec ? "closed" : target.string()) + "\n";
    }
    return where;
}

// Says "ready" from inside the first modal loop that starts, and only then.
void ReadyInFirstLoop() {
    ModalHook::Set([](QWidget*) {
        Say("ready");
        ModalHook::Set({});
    });
}

class CProbeApp : public CWinApp {
public:
    BOOL InitInstance() override {
        std::printf("name=%s qapp=%d\n", AfxGetAppName(), QApplication::instance() != nullptr);
        const QStringList args = QApplication::arguments();
        if (args.contains("--closed-stderr")) {
            // Standard error a pipe whose reader has gone: the line is lost, nothing else.
            int fds[2];
            if (::pipe(fds) != 0) return FALSE;
            ::close(fds[0]);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[1]);
            const int written = std::fprintf(stderr, "nobody reads this\n");
            std::printf("written=%d\n", written);
            return FALSE;
        }
        if (const qsizetype at = args.indexOf("--streams"); at >= 0) {
            // Started without some standard streams: says where they lead in the file named
            // next, writes a diagnostic line, and waits for a signal.
            g_out = std::fopen(args.value(at + 1).toLocal8Bit().constData(), "w");
            if (g_out == nullptr) return FALSE;
            std::fputs(StandardStreams().c_str(), g_out);
            std::fprintf(g_out, "errno=%d\n", g_errnoAtStart);
            std::fputs("a diagnostic line\n", stderr);
            std::fflush(stderr);
        }
        const bool run = args.contains("--run");
        const bool box = args.contains("--box");
        const bool menu = args.contains("--menu");
        const bool file = args.contains("--file");
        m_slowEnd = args.contains("--slow-end");
        const bool requested = args.contains("--requested-end");
        m_hungEnd = args.contains("--hung-end") || requested;
        const bool wait = args.contains("--wait") || args.contains("--streams") || box || menu ||
                          file || m_slowEnd || m_hungEnd;
        if (run || wait) {
            // A main window that closes itself once the loop runs, or waits to be closed.
            m_main.Create(nullptr, "main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
            m_pMainWnd = &m_main;
            if (run) m_main.PostMessage(WM_CLOSE);
            if (box) {
                // A box waiting for an answer when the signal comes, and one asked after it.
                ReadyInFirstLoop();
                QTimer::singleShot(0, [this] {
                    m_main.MessageBox("first");
                    m_main.MessageBox("second");
                });
            } else if (menu) {
                // A popup menu waiting for a choice, then one asked for after the signal.
                ReadyInFirstLoop();
                QTimer::singleShot(0, [this] {
                    CMenu popup;
                    popup.AppendMenu(MF_STRING, 0x10, "&Item");
                    std::printf("menu=%u\n", popup.TrackPopup(0, 0, &m_main));
                    std::printf("again=%u\n", popup.TrackPopup(0, 0, &m_main));
                });
            } else if (file) {
                ReadyInFirstLoop();
                QTimer::singleShot(0, [this] {
                    CFileDialog dlg(TRUE, "wav", "Track", OFN_HIDEREADONLY, nullptr, &m_main);
                    std::printf("file=%d\n", static_cast<int>(dlg.DoModal()));
                });
            } else if (requested) {
                // An end begun without a signal, as the display's loss begins it: requested,
                // then run from inside the event loop, which never runs again.
                QTimer::singleShot(0, [this] {
                    termination::Request();
                    ExitInstance();
                });
            } else if (wait) {
                Say("ready");
            }
        }
        return run || wait ? TRUE : FALSE;
    }
    int ExitInstance() override {
        std::fprintf(g_out, "exit main=%d\n", m_main.GetSafeHwnd() != nullptr);
        if (m_slowEnd || m_hungEnd) {
            // Work that goes on after the signal without the event loop, as completing a
            // file does: the test's later signals come meanwhile.
            Say("ending");
            std::this_thread::sleep_for(m_hungEnd ? std::chrono::seconds(60)
                                                  : std::chrono::milliseconds(1500));
            Say("completed");
        }
        return 3;
    }

private:
    CWnd m_main;
    bool m_slowEnd = false;
    bool m_hungEnd = false;
};

CProbeApp theApp;

}  // namespace
