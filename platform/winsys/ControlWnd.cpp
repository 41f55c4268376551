// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/ControlWnd.h"

#include <QPointer>
#include <QWidget>

#include "platform/winsys/ButtonControl.h"
#include "platform/winsys/EditControl.h"
#include "platform/winsys/StaticControl.h"
#include "platform/winsys/TrackbarControl.h"
#include "platform/winsys/qt/WndPort.h"

// Chooses the control class from the item's kind alone, and makes only the object: it has no
// widget until the caller runs its Build, which needs the dialog and the pixel rectangle.
std::unique_ptr<ControlWnd> ControlWnd::Make(const DialogItem& item) {
    switch (item.kind) {
        case ControlClass::Button:
            return std::make_unique<ButtonControl>();
        case ControlClass::Edit:
            return std::make_unique<EditControl>();
        case ControlClass::Static:
            return std::make_unique<StaticControl>();
        case ControlClass::Trackbar:
            return std::make_unique<TrackbarControl>();
    }
    return nullptr;
}

bool ControlWnd::Place(QWidget* widget, const DialogItem& item, const QRect& rect) {
    widget->setGeometry(rect);
    widget->setEnabled(!(item.style & WS_DISABLED));
    // Tab stops take Tab and clicks; other controls that take input only clicks.
    if (widget->focusPolicy() != Qt::NoFocus) {
        widget->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (!AttachWidget(widget, static_cast<UINT>(item.id), item.style)) return false;
    // An explicit hide matters here: Qt shows a dialog's children along with it, except those
    // hidden by name.
    widget->setVisible((item.style & WS_VISIBLE) != 0);
    return true;
}

// The pointer turns null when the port is deleted, and the owner is looked up at each call, so a
// late call does nothing.
std::function<void(UINT)> ControlWnd::Notifier() {
    QPointer<WndPort> port(GetPort());
    return [port](UINT code) {
        if (auto* control = port ? static_cast<ControlWnd*>(port->Owner()) : nullptr) {
            control->Notify(code);
        }
    };
}

void ControlWnd::Notify(UINT code) {
    CWnd* dialog = GetParent();
    if (!dialog) return;
    WndPort::Dispatch d;
    // The id goes in the low word and the code in the high word, so id 2 with code 0 arrives as
    // wParam 2.
    dialog->SendMessage(WM_COMMAND,
                        MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(code)),
                        reinterpret_cast<LPARAM>(m_hWnd));
}
