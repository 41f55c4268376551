// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/MessageEvent.h"

// Registers one Qt event type on the first call and keeps it thereafter.
QEvent::Type MessageEvent::Type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
