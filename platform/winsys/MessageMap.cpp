// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/MessageMap.h"

// The first match wins; only WM_COMMAND also compares wParam, its low word with the id, its high
// word with the code.
const MessageMapEntry* MessageMap::Find(UINT message, WPARAM wParam) const {
    for (const MessageMapEntry& e : entries_) {
        if (e.message != message) continue;
        if (message == WM_COMMAND && (e.id != LOWORD(wParam) || e.code != HIWORD(wParam))) continue;
        return &e;
    }
    return nullptr;
}
