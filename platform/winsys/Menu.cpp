// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/Menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <memory>

#include "platform/process/TerminationSignals.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/Wnd.h"
#include "platform/winsys/qt/WndPort.h"

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
    if (!m_port || !(m_port->Style() & WS_SYSMENU)) return nullptr;
    CMenu* menu = m_port->SystemMenu();
    if (bRevert || !menu) {
        // The platform's own entries that mean something here.
        menu = m_port->SetSystemMenu(std::make_shared<CMenu>());
        menu->AppendMenu(MF_STRING, SC_CLOSE, "&Close");
        if (bRevert) return nullptr;
    }
    return menu;
}

UINT CWnd::TrackSystemMenu(int x, int y) {
    const CMenu* menu = GetSystemMenu(FALSE);
    return menu ? menu->TrackPopup(x, y, this) : 0;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    if (nFlags & MF_SEPARATOR) {
        items_.push_back({MF_SEPARATOR, 0, {}});
        return TRUE;
    }
    if (!lpszNewItem) return FALSE;
    items_.push_back({MF_STRING, nIDNewItem, lpszNewItem});
    return TRUE;
}

UINT CMenu::TrackPopup(int x, int y, CWnd* pOwner) const {
    // Ending on a signal, nobody is there to choose.
    if (termination::Requested()) return 0;
    // On the heap: the owner may be destroyed while the menu is up, taking the menu along.
    QPointer<QMenu> menu = new QMenu(pOwner ? pOwner->GetWidget() : nullptr);
    for (const Item& item : items_) {
        if (item.flags & MF_SEPARATOR) {
            menu->addSeparator();
        } else {
            QAction* a = menu->addAction(QString::fromStdString(item.text));
            a->setData(QVariant::fromValue<qulonglong>(item.id));
        }
    }
    ModalHook::Announce(menu);
    QAction* chosen = menu->exec(QPoint(x, y));
    UINT id = chosen && menu ? static_cast<UINT>(chosen->data().toULongLong()) : 0;
    delete menu.data();
    return id;
}
