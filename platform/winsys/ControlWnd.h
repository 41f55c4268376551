// SPDX-License-Identifier: GPL-3.0-or-later
// A control of a dialog template: a child window that tells its dialog what the user did
// through WM_COMMAND notifications, as the standard controls always have.
#pragma once

#include <QRect>
#include <functional>
#include <memory>

#include "platform/winsys/DialogTemplate.h"
#include "platform/winsys/Wnd.h"

class QWidget;

class ControlWnd : public CWnd {
public:
    // The control of the item's class; nullptr for a kind this layer does not have.
    static std::unique_ptr<ControlWnd> Make(const DialogItem& item);

    // Makes the widget as a child of the dialog at the given pixel rectangle.
    virtual bool Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) = 0;

protected:
    // Gives the widget its place, id, style and the common input rules.
    bool Place(QWidget* widget, const DialogItem& item, const QRect& rect);
    // WM_COMMAND (id, code) to the dialog, from this control.
    void Notify(UINT code);
    // Notify for as long as this control's window exists, safe to keep in Qt connections
    // (whose context should be GetPort(), so that they go with the window).
    std::function<void(UINT)> Notifier();
};
