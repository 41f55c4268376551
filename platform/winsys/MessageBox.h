// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes: modal, with an OK button and no icon. Their loop keeps delivering timer
// ticks and posted messages. A test answers one through ModalHook (a QMessageBox).
#pragma once

#include "platform/winsys/WinConst.h"
#include "platform/winsys/WinTypes.h"

class CWnd;

// Owned by pOwner (none: no owner); no caption means the application's name. IDOK, or 0
// when there is no QApplication or the owner was destroyed while the box was up.
int ShowMessageBox(CWnd* pOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);

// Owned by the main window.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
