// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/WinApp.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/process/TerminationSignals.h"
#include "platform/process/Translate.h"
#include "platform/process/WaylandExit.h"
#include "platform/winsys/IconTable.h"
#include "platform/winsys/StringTable.h"
#include "platform/winsys/Wnd.h"
#include "platform/winsys/qt/DesktopTheme.h"
#include "platform/winsys/qt/DisplayLoss.h"

namespace {

CWinApp* g_app = nullptr;

std::string ExecutableBaseName() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && QCoreApplication::instance()) {
        exe = QCoreApplication::applicationFilePath().toStdString();
    }
    return exe.stem().string();
}

// Closes every popup menu and every modal box in front of the main window, whatever shows
// it: each of them runs a loop of its own, nested in the main window's, that would otherwise
// wait for the user.
void EndModalLoops(QWidget* mainWidget) {
    // One at a time: closing a menu may leave the menu it came from as the active popup.
    // Bounded, should a popup refuse to close.
    for (int i = 0; i < 16; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == mainWidget) continue;
        auto* dialog = qobject_cast<QDialog*>(w);
        // The desktop's dialog is another window: the QDialog standing for it stays hidden.
        if (dialog && desktop_theme::EndDesktopDialog(dialog)) continue;
        if (!w->isVisible() || !w->isModal()) continue;
        if (CWnd* wnd = CWnd::FromWidget(w)) {
            wnd->PostMessage(WM_CLOSE);
        } else if (dialog) {
            dialog->reject();
        } else {
            w->close();
        }
    }
}

// The first termination signal closes whatever stands in front of the main window, then
// the main window itself, as its close box would. A later one closes again whatever may
// since have opened in front of it; the main window is already on its way.
void CloseForTermination(bool first) {
    CWnd* main = AfxGetMainWnd();
    EndModalLoops(main ? main->GetWidget() : nullptr);
    if (!first) return;
    if (main) {
        main->PostMessage(WM_CLOSE);
    } else {
        QCoreApplication::exit(0);
    }
}

// The display has gone: nothing can be shown or answered any more, and no event loop may
// run again (the windowing plugin would end the process in it). The main window is closed
// at once, as a termination signal closes it, so that the work in hand is completed; then
// the application ends and the process with it.
void EndForLostDisplay() {
    std::fprintf(stderr, "%s: display lost: ending\n", AfxGetAppName());
    termination::Request();
    // There is nothing to paint on: a repaint asked for on the way must not wait for it.
    for (QWidget* w : QApplication::topLevelWidgets()) w->setUpdatesEnabled(false);
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CLOSE);
    if (CWinApp* app = AfxGetApp()) app->ExitInstance();
}

}  // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (g_app) {
        std::fputs("CWinApp: a second application object\n", stderr);
        std::abort();
    }
    g_app = this;
    m_strAppName = lpszAppName ? lpszAppName : ExecutableBaseName();
    m_pszAppName = m_strAppName.c_str();
    // The string resources show in the user's language too; with no translation loaded,
    // AfxTranslate hands back the text as written.
    StringTable::Instance().SetTranslator(&AfxTranslate);
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    QWidget* main = m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr;
    if (!main) return ExitInstance();
    QEventLoop loop;
    QObject::connect(main, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return 0;
}

BOOL CWinApp::OnCmdMsg(UINT) {
    return FALSE;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return IconTable::Instance().Load(nIDResource);
}

CWinApp* AfxGetApp() {
    return g_app;
}

LPCTSTR AfxGetAppName() {
    if (g_app) return g_app->m_pszAppName;
    static const std::string name = ExecutableBaseName();
    return name.c_str();
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

int AfxWinMain(int argc, char* argv[]) {
    // On X, a flush through shared memory waits for the server's reply; for the few small
    // rectangles the meters repaint five times a second, sending the pixels down the socket
    // costs less. The user's own setting stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication qapp(argc, argv);
    // Modal loops end by their dialogs, never because the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    termination::Install(CloseForTermination);
    display_loss::Install(EndForLostDisplay);
    AfxSetLanguage(AfxMessagesLocale());
    CWinApp* app = AfxGetApp();
    if (!app) return EXIT_FAILURE;
    const int status = app->InitInstance() ? app->Run() : app->ExitInstance();
    display_loss::Uninstall();
    // The windows are gone and every file is complete; a capture's reader may still be
    // waiting on the sound server.
    process::ExitBeforeWaylandTeardown(status);
    return status;
}
