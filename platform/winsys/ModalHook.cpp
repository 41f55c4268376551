// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/ModalHook.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
ModalHook::Hook& Current() {
    static ModalHook::Hook hook;  // GUI thread only
    return hook;
}
}  // namespace

void ModalHook::Set(Hook hook) {
    Current() = std::move(hook);
}

void ModalHook::Announce(QWidget* shown) {
    if (!Current()) return;
    // Zero-time timer: it fires from inside the loop that is about to start.
    QPointer<QWidget> target(shown);
    QTimer::singleShot(0, shown, [target] {
        if (target && Current()) {
            Hook hook = Current();  // the hook may replace itself
            hook(target);
        }
    });
}
