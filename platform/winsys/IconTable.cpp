// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/IconTable.h"

#include <QImage>
#include <QPixmap>

#include "platform/winsys/ResourceTable.h"

// Issues icon handles from a counter and builds the QIcon behind one on first use; Find knows only
// handles that Load has recorded.
IconTable& IconTable::Instance() {
    static IconTable table;
    return table;
}

HICON IconTable::Load(UINT nID) {
    if (auto it = handles_.find(nID); it != handles_.end()) return it->second;
    if (!ResourceTable::Instance().FindIcon(nID)) return nullptr;
    // The first handle is 0x20001; it is only a map key, never dereferenced here.
    HICON h = reinterpret_cast<HICON>(++next_);
    handles_[nID] = h;
    ids_[h] = nID;
    return h;
}

const QIcon* IconTable::Find(HICON hIcon) {
    if (auto it = icons_.find(hIcon); it != icons_.end()) return &it->second;
    auto id = ids_.find(hIcon);
    if (id == ids_.end()) return nullptr;
    const IconResource* res = ResourceTable::Instance().FindIcon(id->second);
    QIcon icon;
    for (const IconImage& image : res->images)
        icon.addPixmap(QPixmap::fromImage(QImage(image.xpm)));
    // Map nodes do not move, so the returned pointer survives later insertions.
    return &icons_.emplace(hIcon, icon).first->second;
}
