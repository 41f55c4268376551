// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/ResourceTable.h"

// Keeps one table for the whole process, built on the first call, so registration during static
// initialisation finds it ready; lookups return the registered pointers themselves.
ResourceTable& ResourceTable::Instance() {
    static ResourceTable table;
    return table;
}

const DialogTemplate* ResourceTable::FindDialog(UINT nID) const {
    auto it = dialogs_.find(nID);
    return it == dialogs_.end() ? nullptr : it->second;
}

const IconResource* ResourceTable::FindIcon(UINT nID) const {
    auto it = icons_.find(nID);
    return it == icons_.end() ? nullptr : it->second;
}
