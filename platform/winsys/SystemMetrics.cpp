// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QPalette>

#include "platform/winsys/Gdi.h"
#include "platform/winsys/IconTable.h"
#include "platform/winsys/WinConst.h"

// Answers system size and colour queries from the layer's icon size and Qt's application palette.
// Indexes it does not handle yield 0, which for a colour is the same value as black.
int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXICON:
        case SM_CYICON:
            return kIconSize;
        default:
            return 0;
    }
}

COLORREF GetSysColor(int nIndex) {
    QPalette::ColorRole role;
    switch (nIndex) {
        case COLOR_WINDOW:
            role = QPalette::Base;
            break;
        case COLOR_WINDOWTEXT:
            role = QPalette::WindowText;
            break;
        case COLOR_BTNFACE:
            role = QPalette::Window;
            break;
        case COLOR_BTNTEXT:
            role = QPalette::ButtonText;
            break;
        default:
            return 0;
    }
    // Read afresh on each call, so a palette change shows in the next query; the Active group is
    // used whether or not a window has the focus.
    const QColor c = QApplication::palette().color(QPalette::Active, role);
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
               static_cast<BYTE>(c.blue()));
}
