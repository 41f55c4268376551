// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: starts straight into the recorder dialog and ends with it.
#pragma once

#include "platform/winsys/WinApp.h"

class CRecorderApp : public CWinApp {
public:
    CRecorderApp() = default;

    BOOL InitInstance() override;
    // Commands routed to the application: the About box and F1's help.
    BOOL OnCmdMsg(UINT nID) override;

private:
    void OnAppAbout();
    void OnHelp();
};
