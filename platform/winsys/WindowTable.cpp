// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/WindowTable.h"

#include <QCoreApplication>

#include "platform/winsys/qt/MessageEvent.h"

WindowTable& WindowTable::Instance() {
    // Built on the first call; the language guards a local static's initialisation, so first calls
    // from several threads still make one table.
    static WindowTable table;
    return table;
}

HWND WindowTable::Add(CWnd* wnd, QObject* receiver) {
    std::lock_guard lock(mutex_);
    // Counted up before use, so the first handle is 0x10001 and none of those handed out is null.
    ++next_;
    HWND h = reinterpret_cast<HWND>(next_);
    windows_.emplace(h, Entry{wnd, receiver});
    return h;
}

void WindowTable::Remove(HWND hWnd) {
    std::lock_guard lock(mutex_);
    windows_.erase(hWnd);
}

bool WindowTable::Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hWnd);
    if (it == windows_.end() || !QCoreApplication::instance()) return false;
    // Qt takes ownership of the event and deletes it after delivery. The receiver runs it later on
    // its own thread, so this call returns without waiting for the handler.
    QCoreApplication::postEvent(it->second.receiver,
                                new MessageEvent(hWnd, message, wParam, lParam));
    return true;
}

CWnd* WindowTable::Find(HWND hWnd) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hWnd);
    return it == windows_.end() ? nullptr : it->second.wnd;
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowTable::Instance().Post(hWnd, message, wParam, lParam) ? TRUE : FALSE;
}
