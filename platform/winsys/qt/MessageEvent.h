// SPDX-License-Identifier: GPL-3.0-or-later
// A posted window message travelling through Qt's event queue to the GUI thread.
#pragma once

#include <QEvent>
#include <atomic>

#include "platform/winsys/WinTypes.h"

class MessageEvent : public QEvent {
public:
    struct Message {
        HWND hWnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    MessageEvent(HWND to, UINT msg, WPARAM wp, LPARAM lp)
        : QEvent(Type()), m_message{to, msg, wp, lp} {
        m_posted.store(true, std::memory_order_release);
    }

    static QEvent::Type Type();

    // The message as posted, on delivery. Qt's queue already orders the post before the
    // delivery, under a lock ThreadSanitizer cannot see in uninstrumented Qt; this
    // acquire, paired with the constructor's release, states that order where it can.
    Message Get() const {
        static_cast<void>(m_posted.load(std::memory_order_acquire));
        return m_message;
    }

private:
    const Message m_message;
    std::atomic<bool> m_posted{false};
};
