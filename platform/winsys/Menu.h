// SPDX-License-Identifier: GPL-3.0-or-later
// A menu of command items; the system menu is one of these, shown as a context menu.
#pragma once

#include <string>
#include <vector>

#include "platform/winsys/WinConst.h"
#include "platform/winsys/WinTypes.h"

class CWnd;

class CMenu {
public:
    struct Item {
        UINT flags;        // MF_STRING or MF_SEPARATOR
        UINT_PTR id;       // command id, 0 for a separator
        std::string text;  // "&" marks the mnemonic
    };

    // MF_SEPARATOR ignores the id and the text; MF_STRING needs a text.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);

    // Shows the menu at a screen position over the owner and waits for the user; returns the
    // chosen item's id, or 0 when the menu was dismissed (or the program is ending on a
    // signal).
    UINT TrackPopup(int x, int y, CWnd* pOwner) const;

private:
    std::vector<Item> items_;
};
