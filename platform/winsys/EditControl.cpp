// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/EditControl.h"

#include <QLineEdit>

#include "platform/winsys/qt/LineEdit.h"

bool EditControl::Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) {
    QLineEdit* edit = NewLineEdit(pDialog->GetWidget());
    edit->setText(QString::fromUtf8(item.text ? item.text : ""));
    edit->setFrame((item.style & WS_BORDER) != 0);
    // A line edit always scrolls sideways, as ES_AUTOHSCROLL asks; a box that refused text
    // wider than itself is something nothing here relies on.
    if (!Place(edit, item, rect)) {
        delete edit;
        return false;
    }
    return true;
}

QString EditControl::ReadText() const {
    auto* edit = qobject_cast<QLineEdit*>(GetWidget());
    return edit ? edit->text() : QString();
}

void EditControl::WriteText(const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(GetWidget())) edit->setText(text);
}
