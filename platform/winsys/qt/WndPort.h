// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of one window: the widget, the receiver of its posted messages and its timers.
// The window is one object in two halves, this and its CWnd (see Wnd.h), which owns it
// from Create to DestroyWindow; lives on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/winsys/WinConst.h"
#include "platform/winsys/WinTypes.h"

class CMenu;
class CWnd;

class WndPort : public QObject {
public:
    WndPort(CWnd* owner, QWidget* widget, UINT id, DWORD style);
    ~WndPort() override;

    // The owner is going away: stop the timers, drop pending messages, never call it again.
    void Detach();
    // Deletes the port now, or once the event it is handling returns.
    void Release();

    CWnd* Owner() const { return owner_; }
    QWidget* Widget() const { return widget_; }
    UINT Id() const { return id_; }

    // The window's WS_ bits. Only the bits change here; what they mean is up to the window.
    DWORD Style() const { return style_; }
    bool IsDisabled() const { return (style_ & WS_DISABLED) != 0; }
    // False when the bits were already so.
    bool ModifyStyle(DWORD remove, DWORD add);

    bool StartTimer(UINT_PTR id, UINT elapseMs);
    bool StopTimer(UINT_PTR id);

    // The region being painted, from the paint event's start to its end; empty otherwise.
    void BeginPaint(const QRegion& region) { paintRegion_ = region; }
    void EndPaint() { paintRegion_ = QRegion(); }
    const QRegion& PaintRegion() const { return paintRegion_; }

    // Controls in template order: a dialog's first control (GW_CHILD), and each control's
    // next one (GW_HWNDNEXT). Set once, by the dialog builder.
    HWND FirstChild() const { return child_; }
    void SetFirstChild(HWND child) { child_ = child; }
    HWND Next() const { return next_; }
    void SetNext(HWND next) { next_ = next; }

    // The icon of each size (ICON_BIG, ICON_SMALL); setting one returns the one before.
    HICON Icon(bool big) const { return big ? bigIcon_ : smallIcon_; }
    HICON SetIcon(bool big, HICON icon);

    // The window's system menu, nullptr until one is given.
    CMenu* SystemMenu() const { return systemMenu_.get(); }
    CMenu* SetSystemMenu(std::shared_ptr<CMenu> menu);

    // While a timer or a posted message is being delivered, keeps the repaint of `rect`
    // (widget coordinates) to be done as the delivery returns, and returns true; false
    // outside one, when the caller asks Qt. Unless `erase`, the window's paint handler
    // paints the rectangle over what is there, without the background first.
    static bool Defer(QWidget* widget, const QRect& rect, bool erase = true);
    // Of the window's paint now in progress over `painted`, the part that need not be
    // erased: only what the layer's own repaint of deferred rectangles asked for without
    // erasing, and nothing once Qt has added a repaint of its own to it (a palette, font or
    // scale change): the handler fills its shapes in device pixels, and the pixels around
    // them that a rectangle of window pixels also covers would keep what was there before.
    static QRegion Unerased(const QWidget* window, const QRegion& painted);
    // Hands what is kept to Qt, to be painted when the loop comes round or at once by
    // sending the posted update requests: for a loop about to wait inside a delivery (a
    // message box's), and for UpdateWindow.
    static void PostDeferred();

    // True while the layer is delivering a Qt event into the system's code; a widget must
    // not be deleted from under the Qt code that is still running below it.
    static bool InDispatch();

    // Marks a call from Qt into the system's code.
    class Dispatch {
    public:
        Dispatch();
        ~Dispatch();
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;
    };

protected:
    bool event(QEvent* e) override;
    // Refuses input to a window whose WS_DISABLED bit is set, even before it is redrawn,
    // and brings the look in line with the bit when the window paints.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void Deliver(UINT message, WPARAM wParam, LPARAM lParam);

    CWnd* owner_;
    QPointer<QWidget> widget_;
    UINT id_;
    DWORD style_;
    QRegion paintRegion_;
    HWND child_ = nullptr;
    HWND next_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    // The one owner; shared only for its deleter, so that this half needs no CMenu.
    std::shared_ptr<CMenu> systemMenu_;
    std::map<UINT_PTR, int> timers_;  // system timer id -> Qt timer id
    int handling_ = 0;                // depth of events this port is delivering
    bool released_ = false;           // Release() came while handling_ > 0
};
