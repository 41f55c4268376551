// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/StringTable.h"

// Maps ids to registered texts, translating at lookup rather than at registration, so a changed
// translator affects the next lookup.
StringTable& StringTable::Instance() {
    static StringTable table;
    return table;
}

void StringTable::Add(UINT nID, LPCTSTR text) {
    strings_[nID] = text;
}

LPCTSTR StringTable::Find(UINT nID) const {
    auto it = strings_.find(nID);
    if (it == strings_.end()) return nullptr;
    return translate_ ? translate_(it->second) : it->second;
}
