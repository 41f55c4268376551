// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

#include "platform/process/TerminationSignals.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinApp.h"
#include "platform/winsys/Wnd.h"

int ShowMessageBox(CWnd* pOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT) {
    // Every box the program shows is an OK box, whatever the type asks.
    if (!QApplication::instance()) return 0;
    if (termination::Requested()) {
        // Ending on a signal, nobody can answer: the text goes where it can still be read.
        std::fprintf(stderr, "%s: %s\n", AfxGetAppName(), lpszText ? lpszText : "");
        return IDOK;
    }
    const QString caption = QString::fromUtf8(lpszCaption ? lpszCaption : AfxGetAppName());
    // On the heap: destroying the owner while the box is up takes the box along.
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, caption, QString::fromUtf8(lpszText ? lpszText : ""),
                        QMessageBox::Ok, pOwner ? pOwner->GetWidget() : nullptr);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    ModalHook::Announce(box);
    box->exec();
    if (!box) return 0;  // gone with its owner, unanswered
    delete box.data();
    return IDOK;
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
    return ShowMessageBox(AfxGetMainWnd(), lpszText, nullptr, nType);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    return ShowMessageBox(this, lpszText, lpszCaption, nType);
}
