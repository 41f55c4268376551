// SPDX-License-Identifier: GPL-3.0-or-later
// A class's table of message handlers, chained to its base class's table.
//
// A class with a map declares
//     static const MessageMap& Messages();
//     const MessageMap& GetMessageMap() const override { return Messages(); }
// and defines
//     const MessageMap& CMyWnd::Messages() {
//         static const MessageMap map(&CBase::Messages, {
//             OnMessage(WM_APP_THING, &CMyWnd::OnThing),
//             OnBnClicked(IDC_GO, &CMyWnd::OnGo),
//         });
//         return map;
//     }
// Dispatch looks in the most derived map first, then in each base's, and falls back to the
// window's default processing when no entry matches.
#pragma once

#include <initializer_list>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/winsys/WinConst.h"
#include "platform/winsys/WinTypes.h"

class CWnd;

// Handlers are stored as members of CWnd; the entry helpers below convert a derived class's
// member, which is sound because the map is only ever walked for objects of that class.
using MessageHandler = LRESULT (CWnd::*)(WPARAM, LPARAM);
using CommandHandler = void (CWnd::*)();
using TimerHandler = void (CWnd::*)(UINT_PTR);
using SysCommandHandler = void (CWnd::*)(UINT, LPARAM);
using QueryCursorHandler = HCURSOR (CWnd::*)();

struct MessageMapEntry {
    UINT message = 0;
    UINT code = 0;  // control notification code, WM_COMMAND only
    UINT id = 0;    // control or command id, WM_COMMAND only
    std::variant<MessageHandler, CommandHandler, TimerHandler, SysCommandHandler,
                 QueryCursorHandler>
        handler;
};

class MessageMap {
public:
    using BaseMap = const MessageMap& (*)();

    MessageMap(BaseMap base, std::initializer_list<MessageMapEntry> entries)
        : base_(base), entries_(entries) {}

    // The entry of this class alone (not its bases) for a message, or nullptr.
    const MessageMapEntry* Find(UINT message, WPARAM wParam) const;
    const MessageMap* Base() const { return base_ ? &base_() : nullptr; }

private:
    BaseMap base_;
    std::vector<MessageMapEntry> entries_;
};

template <class T>
concept WindowClass = std::is_base_of_v<CWnd, T>;

// Any message, handled raw: LRESULT OnThing(WPARAM, LPARAM).
template <WindowClass T>
MessageMapEntry OnMessage(UINT message, LRESULT (T::*f)(WPARAM, LPARAM)) {
    return {message, 0, 0, static_cast<MessageHandler>(f)};
}

// A click on the button with this id: void OnGo().
template <WindowClass T>
MessageMapEntry OnBnClicked(UINT id, void (T::*f)()) {
    return {WM_COMMAND, BN_CLICKED, id, static_cast<CommandHandler>(f)};
}

// WM_TIMER: void OnTimer(UINT_PTR nIDEvent).
template <WindowClass T>
MessageMapEntry OnWmTimer(void (T::*f)(UINT_PTR)) {
    return {WM_TIMER, 0, 0, static_cast<TimerHandler>(f)};
}

// WM_PAINT: void OnPaint().
template <WindowClass T>
MessageMapEntry OnWmPaint(void (T::*f)()) {
    return {WM_PAINT, 0, 0, static_cast<CommandHandler>(f)};
}

// WM_DESTROY: void OnDestroy(), called while the window and its children still exist.
template <WindowClass T>
MessageMapEntry OnWmDestroy(void (T::*f)()) {
    return {WM_DESTROY, 0, 0, static_cast<CommandHandler>(f)};
}

// WM_SYSCOMMAND: void OnSysCommand(UINT nID, LPARAM lParam).
template <WindowClass T>
MessageMapEntry OnWmSysCommand(void (T::*f)(UINT, LPARAM)) {
    return {WM_SYSCOMMAND, 0, 0, static_cast<SysCommandHandler>(f)};
}

// WM_QUERYDRAGICON: HCURSOR OnQueryDragIcon().
template <WindowClass T>
MessageMapEntry OnWmQueryDragIcon(HCURSOR (T::*f)()) {
    return {WM_QUERYDRAGICON, 0, 0, static_cast<QueryCursorHandler>(f)};
}
