// SPDX-License-Identifier: GPL-3.0-or-later
// Lets a test act inside the layer's modal loops. Whenever a message box, a file dialog, a
// popup menu or a modal CDialog starts its loop, the hook (if set) is called once from inside
// that loop with the widget that is shown: a QMessageBox, a QFileDialog, a QMenu or the
// dialog's QDialog. The test reads what it needs and closes it, for example
//     ModalHook::Set([&](QWidget* w) {
//         auto* box = qobject_cast<QMessageBox*>(w);
//         seen = box->text();
//         box->accept();
//     });
// A hook that returns without closing leaves the box to the user (or to a later timer).
#pragma once

#include <functional>

class QWidget;

class ModalHook {
public:
    using Hook = std::function<void(QWidget* shown)>;

    static void Set(Hook hook);  // an empty hook removes it
    // Called by the layer just before it enters a modal loop for `shown`.
    static void Announce(QWidget* shown);
};
