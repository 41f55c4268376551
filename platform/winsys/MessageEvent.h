// A posted window message travelling through Qt's event queue to the GUI thread.
#pragma once

#include <QEvent>

#include "platform/winsys/WinTypes.h"

class MessageEvent : public QEvent {
public:
    MessageEvent(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(Type()), hWnd(hWnd), message(message), wParam(wParam), lParam(lParam) {}

    static QEvent::Type Type();

    const HWND hWnd;
    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
};
