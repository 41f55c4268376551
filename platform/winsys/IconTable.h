// SPDX-License-Identifier: GPL-3.0-or-later
// Icon handles. Loading an icon resource gives the same handle every time; the handle is a
// key, turned into Qt images only when something is drawn.
#pragma once

#include <QIcon>
#include <map>

#include "platform/winsys/WinTypes.h"

inline constexpr int kIconSize = 32;  // SM_CXICON, SM_CYICON [px]

class IconTable {
public:
    static IconTable& Instance();

    // nullptr when there is no icon resource nID. GUI thread only, like everything here.
    HICON Load(UINT nID);
    // The icon behind a handle, nullptr for an unknown one. Needs the QApplication.
    const QIcon* Find(HICON hIcon);

private:
    std::map<UINT, HICON> handles_;  // resource id -> handle
    std::map<HICON, UINT> ids_;      // handle -> resource id
    std::map<HICON, QIcon> icons_;   // built on first use
    std::uintptr_t next_ = 0x20000;
};
