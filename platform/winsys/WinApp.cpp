#include "platform/winsys/WinApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/winsys/IconTable.h"
#include "platform/winsys/Wnd.h"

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

}  // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (g_app) {
        std::fputs("CWinApp: a second application object\n", stderr);
        std::abort();
    }
    g_app = this;
    m_strAppName = lpszAppName ? lpszAppName : ExecutableBaseName();
    m_pszAppName = m_strAppName.c_str();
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
    CWinApp* app = AfxGetApp();
    if (!app) return EXIT_FAILURE;
    return app->InitInstance() ? app->Run() : app->ExitInstance();
}
