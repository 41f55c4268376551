// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog template as data: the dialog's frame and caption, its font, and its controls in
// template order (which is the tab order and, first on top, the z-order).
#pragma once

#include <span>

#include "platform/winsys/WinTypes.h"

inline constexpr int IDC_STATIC = -1;  // the id of controls nobody addresses

enum class ControlClass {
    Button,    // push, default push, radio, check box, group box (by BS_ style)
    Edit,      // single-line edit box
    Static,    // label, frame or icon (by SS_ style)
    Trackbar,  // horizontal slider
};

struct DialogItem {
    int id;
    ControlClass kind;
    LPCTSTR text;        // caption; "&" marks a mnemonic unless SS_NOPREFIX
    short x, y, cx, cy;  // dialog units, relative to the client area
    DWORD style;         // WS_ bits plus the kind's own
    DWORD exStyle = 0;   // WS_EX_ bits
    UINT image = 0;      // icon resource of an SS_ICON static
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short cx, cy;  // client area, dialog units
    LPCTSTR caption;
    int pointSize;  // of the font the dialog units come from
    LPCTSTR faceName;
    std::span<const DialogItem> items;
};
