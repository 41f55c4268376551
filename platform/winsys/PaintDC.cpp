// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/PaintDC.h"

#include <QPainter>
#include <QWidget>

#include "platform/winsys/Wnd.h"
#include "platform/winsys/qt/WndPort.h"

CPaintDC::CPaintDC(CWnd* pWnd) {
    WndPort* port = pWnd ? pWnd->GetPort() : nullptr;
    // Qt lets a widget be painted only from its paint event.
    if (!port || port->PaintRegion().isEmpty() || !Begin(port->Widget())) return;
    const QRect box = port->PaintRegion().boundingRect();
    m_rcPaint = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    SetClip(port->PaintRegion());
}

CPaintDC::~CPaintDC() = default;
