// The Qt side of one window: the widget, the receiver of its posted messages and its timers.
// Owned by the CWnd from Create to DestroyWindow; lives on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/winsys/WinTypes.h"

class CWnd;
class CMenu;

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
    DWORD style = 0;

    bool StartTimer(UINT_PTR id, UINT elapseMs);
    bool StopTimer(UINT_PTR id);

    // The region being painted while WM_PAINT runs, empty otherwise.
    QRegion paintRegion;
    HWND next = nullptr;   // the next control in template order, for GW_HWNDNEXT
    HWND child = nullptr;  // a dialog's first control, for GW_CHILD
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::unique_ptr<CMenu> systemMenu;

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
    std::map<UINT_PTR, int> timers_;  // system timer id -> Qt timer id
    int handling_ = 0;                // depth of events this port is delivering
    bool released_ = false;           // Release() came while handling_ > 0
};
