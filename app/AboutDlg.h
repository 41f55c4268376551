// SPDX-License-Identifier: GPL-3.0-or-later
// The About box, opened from the recorder's system menu.
#pragma once

#include "platform/winsys/Dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
