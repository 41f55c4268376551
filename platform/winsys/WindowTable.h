// SPDX-License-Identifier: GPL-3.0-or-later
// The process's window handles. A handle is a number handed out once and never reused, so a
// handle that outlived its window finds nothing instead of a stranger's window.
#pragma once

#include <mutex>
#include <unordered_map>

#include "platform/winsys/WinTypes.h"

class CWnd;
class QObject;

class WindowTable {
public:
    static WindowTable& Instance();

    // Registers a window whose posted messages go to `receiver` (a GUI-thread object).
    HWND Add(CWnd* wnd, QObject* receiver);
    // After this returns no further message can be posted to the handle.
    void Remove(HWND hWnd);

    // Any thread. Queues the message unless the handle is gone.
    bool Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // GUI thread only: the window may be destroyed as soon as the caller lets go.
    CWnd* Find(HWND hWnd);

private:
    struct Entry {
        CWnd* wnd;
        QObject* receiver;
    };

    // Guards the map and the next handle; held across postEvent so that a receiver cannot be
    // deleted between the look-up and the post.
    std::mutex mutex_;
    std::unordered_map<HWND, Entry> windows_;
    std::uintptr_t next_ = 0x10000;
};
