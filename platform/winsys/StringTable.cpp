#include "platform/winsys/StringTable.h"

StringTable& StringTable::Instance() {
    static StringTable table;
    return table;
}

void StringTable::Add(UINT nID, LPCTSTR text) {
    strings_[nID] = text;
}

LPCTSTR StringTable::Find(UINT nID) const {
    auto it = strings_.find(nID);
    return it == strings_.end() ? nullptr : it->second;
}
