// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/ButtonControl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/winsys/qt/GroupBoxWidget.h"
#include "platform/winsys/qt/WndPort.h"

bool ButtonControl::Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) {
    QWidget* parent = pDialog->GetWidget();
    kind_ = item.style & 0x0F;
    const QString text = QString::fromUtf8(item.text ? item.text : "");
    QWidget* widget = nullptr;
    switch (kind_) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: {
            auto* b = new QPushButton(text, parent);
            // Enter on a focused button clicks it; elsewhere it goes to the default button.
            b->setAutoDefault(true);
            b->setDefault(kind_ == BS_DEFPUSHBUTTON);
            widget = b;
            break;
        }
        case BS_AUTOCHECKBOX:
            widget = new QCheckBox(text, parent);
            break;
        case BS_AUTORADIOBUTTON:
            // Left auto-exclusive, as Qt makes it: Qt's accessibility calls a checkable
            // button a radio button only then, and a check box otherwise. Once the builder
            // puts it in its group (SetRadioGroup), the group alone decides what it clicks off.
            widget = new QRadioButton(text, parent);
            break;
        case BS_GROUPBOX:
            widget = new GroupBoxWidget(text, parent);
            break;
        default:
            return false;
    }
    if (!Place(widget, item, rect)) {
        delete widget;
        return false;
    }
    // BS_NOTIFY's further notifications (focus, double clicks) have no handler here; a
    // button reports its clicks.
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        QObject::connect(b, &QAbstractButton::clicked, GetPort(),
                         [notify = Notifier()] { notify(BN_CLICKED); });
    }
    return true;
}

QAbstractButton* ButtonControl::Button() const {
    return qobject_cast<QAbstractButton*>(GetWidget());
}

QString ButtonControl::ReadText() const {
    if (auto* g = dynamic_cast<GroupBoxWidget*>(GetWidget())) return g->Title();
    QAbstractButton* b = Button();
    return b ? b->text() : QString();
}

void ButtonControl::WriteText(const QString& text) {
    if (auto* g = dynamic_cast<GroupBoxWidget*>(GetWidget())) g->SetTitle(text);
    if (QAbstractButton* b = Button()) b->setText(text);
}

LRESULT ButtonControl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QAbstractButton* b = Button();
    switch (message) {
        case BM_GETCHECK:
            return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK: {
            if (b && b->isCheckable()) {
                // Only this button changes, as with any single button's check message.
                const bool exclusive = group_ && group_->exclusive();
                if (exclusive) group_->setExclusive(false);
                b->setChecked(wParam == BST_CHECKED);
                if (exclusive) group_->setExclusive(true);
            }
            return 0;
        }
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
