// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/WndEvents.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/winsys/Wnd.h"
#include "platform/winsys/qt/WndPort.h"

bool WndEvents::Paint(QWidget* w, QPaintEvent* e) {
    CWnd* wnd = CWnd::FromWidget(w);
    if (!wnd) return false;
    // A window that Qt leaves to paint opaquely gets its background here, as Qt would give
    // it, but for what the layer repaints without erasing (WndPort::Defer).
    if (w->testAttribute(Qt::WA_OpaquePaintEvent)) {
        const QRegion erase = e->region().subtracted(WndPort::Unerased(w, e->region()));
        if (!erase.isEmpty()) {
            QPainter p(w);
            const QBrush background = w->palette().brush(w->backgroundRole());
            for (const QRect& r : erase) p.fillRect(r, background);
        }
    }
    QPointer<WndPort> port(wnd->GetPort());
    port->BeginPaint(e->region());
    {
        WndPort::Dispatch d;
        wnd->SendMessage(WM_PAINT);
    }
    if (port) port->EndPaint();
    return true;
}

void WndEvents::Close(QWidget* w) {
    // The close box is a system command, as it is on the system menu.
    if (CWnd* wnd = CWnd::FromWidget(w)) {
        WndPort::Dispatch d;
        wnd->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

bool WndEvents::Key(QWidget* w, QKeyEvent* e) {
    CWnd* wnd = CWnd::FromWidget(w);
    if (!wnd || e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    WPARAM vk = 0;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            vk = VK_RETURN;
            break;
        case Qt::Key_Escape:
            vk = VK_ESCAPE;
            break;
        case Qt::Key_F1:
            vk = VK_F1;
            break;
        default:
            return false;
    }
    MSG msg{wnd->m_hWnd, WM_KEYDOWN, vk, 0};
    WndPort::Dispatch d;
    return wnd->PreTranslateMessage(&msg) != FALSE;
}

bool WndEvents::ContextMenu(QWidget* w, QContextMenuEvent* e) {
    CWnd* wnd = CWnd::FromWidget(w);
    if (!wnd) return false;
    if (!wnd->GetSystemMenu(FALSE)) return false;
    QPoint at = e->globalPos();
    QPointer<QWidget> alive(w);
    WndPort::Dispatch d;
    UINT id = wnd->TrackSystemMenu(at.x(), at.y());
    // The window may have gone while the menu was up.
    if (id != 0 && alive && CWnd::FromWidget(w) == wnd) {
        wnd->SendMessage(WM_SYSCOMMAND, id,
                         MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
    }
    return true;
}
