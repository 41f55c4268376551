// SPDX-License-Identifier: GPL-3.0-or-later
// The application object. Exactly one exists, constructed statically; the framework's main
// (tuvlan_winsys_main) makes the QApplication, names the program after its executable,
// calls InitInstance, and ends the program when it returns FALSE.
#pragma once

#include <string>

#include "platform/winsys/WinTypes.h"

class CWnd;

class CWinApp {
public:
    // No name means the executable's file name without directory or extension.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // Only when InitInstance returned TRUE: runs until the main window is gone.
    virtual int Run();
    virtual int ExitInstance();  // the process's exit code
    // Commands the windows did not handle (ID_HELP from F1, ...); TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID);

    // The icon resource's handle, the same for every call; nullptr when there is none.
    HICON LoadIcon(UINT nIDResource) const;
    // The look of the controls is Qt's own: there is nothing to enable.
    BOOL Enable3dControls() { return TRUE; }

    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;

private:
    std::string m_strAppName;
};

CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();  // the application's name, even without an application object
CWnd* AfxGetMainWnd();
// Dialogs here hold only standard controls; there is no control hosting to enable.
inline void AfxEnableControlContainer() {}

// The framework's start; main() in tuvlan_winsys_main calls it.
int AfxWinMain(int argc, char* argv[]);
