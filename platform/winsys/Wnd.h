// SPDX-License-Identifier: GPL-3.0-or-later
// A window: the system's code talks to windows through CWnd, messages and message maps;
// underneath each window is a Qt widget on the GUI thread.
//
// A window is one object in two halves: this one, which the system's code sees, and its
// WndPort, which Qt sees (the widget, posted messages, timers, the per-window state). Each
// half calls the other; they are split only so that no Qt type shows through this header.
#pragma once

#include "platform/winsys/MessageBox.h"
#include "platform/winsys/MessageMap.h"
#include "platform/winsys/Rect.h"
#include "platform/winsys/String.h"
#include "platform/winsys/WinConst.h"
#include "platform/winsys/WinTypes.h"

class CMenu;
class QObject;
class QString;
class QWidget;
class WndPort;

class CWnd {
public:
    CWnd();
    virtual ~CWnd();  // destroys a window still present
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;  // nullptr while there is no window

    // A plain window. lpszClassName is accepted for form's sake: there is one window class.
    // A child needs a parent with a window; a window without WS_VISIBLE is never shown.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Sends WM_DESTROY to the window and then to its children, destroys them and discards
    // the messages still queued for any of them.
    virtual BOOL DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hWnd);  // nullptr for a handle without a window

    // Messages. PostMessage queues to this window's GUI thread; SendMessage runs the
    // handler at once and must be called on the GUI thread.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // GUI thread: handles now, in posting order, every message posted to this window so far.
    void DeliverPostedMessages();
    // Walks the message maps, most derived first; unmatched messages get DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Sees keys before the focused control's default; TRUE means handled.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    static const MessageMap& Messages();
    virtual const MessageMap& GetMessageMap() const { return Messages(); }

    // Children and geometry. Window rectangles are in screen pixels, client ones start at 0,0.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    // GW_CHILD: a dialog's first control; GW_HWNDNEXT: the next control of the same dialog
    // in template order. nullptr when there is none.
    CWnd* GetWindow(UINT nCmd) const;
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    // Device pixels a client pixel on the screen the window is on: 1, or the desktop's scale.
    double GetDevicePixelRatio() const;
    void ScreenToClient(LPRECT lpRect) const;
    void ScreenToClient(POINT* lpPoint) const;
    // From this window's client coordinates to pwndTo's (the screen's when null).
    void MapWindowPoints(const CWnd* pwndTo, LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);

    // Painting. Invalid regions are painted by WM_PAINT when the event loop next runs, or
    // at once by UpdateWindow. The whole of a repainted area starts from the background.
    void InvalidateRect(const RECT* lpRect, BOOL bErase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* lpRectUpdate = nullptr, void* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

    // Style bits. Changing WS_DISABLED here neither repaints nor notifies: input is refused
    // (or accepted) at once, and the new look shows when the window next paints, which
    // RedrawWindow makes happen at once.
    DWORD GetStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;

    // Text of the window (caption, or a control's text).
    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Timers: each tick arrives as WM_TIMER with the id, on the GUI thread, until killed.
    // Setting an id that runs already restarts it. lpfnTimer must be nullptr.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Returns the icon of that size set before.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);

    // The menu shown as this window's context menu; nullptr without WS_SYSMENU.
    // bRevert = TRUE puts back the platform's own items and returns nullptr. Made with
    // the menus (Menu.cpp), so that a window needs nothing of them.
    CMenu* GetSystemMenu(BOOL bRevert);

    // Modal, owned by this window, OK button, no icon; no caption means the app's name.
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // The widget under the window, for the layer itself and for tests (grab, geometry).
    QWidget* GetWidget() const;
    // The layer's own per-window state.
    WndPort* GetPort() const { return m_port; }
    // The window a widget of the layer stands for, if any.
    static CWnd* FromWidget(const QObject* widget);

protected:
    // What happens to a message no map handles.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The text SetWindowText and GetWindowText work on: the caption, or a control's own text.
    virtual QString ReadText() const;
    virtual void WriteText(const QString& text);

    // The base handlers a derived handler passes on to.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

    // Gives a freshly made widget to this window: registers the handle and the id.
    BOOL AttachWidget(QWidget* widget, UINT nID, DWORD dwStyle);
    // Brings the widget's enabled state in line with WS_DISABLED; done when redrawn.
    void SyncEnabled();

private:
    friend class WndPort;
    friend class WndEvents;
    void WidgetGone();
    LRESULT Invoke(const MessageMapEntry& entry, UINT message, WPARAM wParam, LPARAM lParam);
    // Shows the system menu at a screen position over this window and waits for the user:
    // the chosen item's id, 0 when it was dismissed or there is none (Menu.cpp).
    UINT TrackSystemMenu(int x, int y);

    WndPort* m_port = nullptr;  // the Qt side, from AttachWidget to DestroyWindow
};
