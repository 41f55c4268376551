// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog templates and icons of the program, by resource id. The resource module
// registers them before main; the layer looks them up when a dialog or an icon is loaded.
#pragma once

#include <map>

#include "platform/winsys/DialogTemplate.h"
#include "platform/winsys/IconResource.h"
#include "platform/winsys/WinTypes.h"

class ResourceTable {
public:
    static ResourceTable& Instance();

    // The data must outlive the program (constants).
    void AddDialog(UINT nID, const DialogTemplate* dialog) { dialogs_[nID] = dialog; }
    void AddIcon(UINT nID, const IconResource* icon) { icons_[nID] = icon; }

    const DialogTemplate* FindDialog(UINT nID) const;  // nullptr when there is none
    const IconResource* FindIcon(UINT nID) const;

private:
    std::map<UINT, const DialogTemplate*> dialogs_;
    std::map<UINT, const IconResource*> icons_;
};
