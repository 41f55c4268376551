// A posted window message travelling through Qt's event queue to the GUI thread.
#pragma once

#include <QEvent>

#include "platform/winsys/WinTypes.h"

class MessageEvent : public QEvent {
public:
    MessageEvent(HWND to, UINT msg, WPARAM wp, LPARAM lp)
        : QEvent(Type()), hWnd(to), message(msg), wParam(wp), lParam(lp) {}

    static QEvent::Type Type();

    const HWND hWnd;
    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
};
