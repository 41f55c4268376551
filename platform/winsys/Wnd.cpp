// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/Wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/winsys/DC.h"
#include "platform/winsys/IconTable.h"
#include "platform/winsys/WindowTable.h"
#include "platform/winsys/qt/MessageEvent.h"
#include "platform/winsys/qt/WndPort.h"
#include "platform/winsys/qt/WndWidget.h"

namespace {

// The handle of each widget that stands for a window, for FromWidget, which GetDlgItem,
// GetParent and the event translations ask of any widget. GUI thread only.
std::unordered_map<const QObject*, HWND>& WidgetHandles() {
    // Keys are bare addresses, which the allocator may hand out again, so an entry has to go when
    // its widget does: DestroyWindow and the destroyed connection in AttachWidget both erase it.
    static std::unordered_map<const QObject*, HWND> handles;
    return handles;
}

// An inverted rectangle becomes empty instead of getting a negative size: left 10, right 5 gives
// width 0.
QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, std::max<LONG>(0, r.right - r.left),
                 std::max<LONG>(0, r.bottom - r.top));
}

// QRect::right() is left + width - 1, while a RECT's right edge lies just past the last pixel, so
// the edges are computed from the size: left 10 and width 5 give right 15, not 14.
void FromQRect(const QRect& q, LPRECT r) {
    r->left = q.left();
    r->top = q.top();
    r->right = q.left() + q.width();
    r->bottom = q.top() + q.height();
}

using PlainWindow = WndWidget<QWidget>;

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // The derived part is already gone here, so WM_DESTROY reaches CWnd's own map and defaults,
    // not a derived handler. A class that needs its WM_DESTROY handler to run must have its window
    // destroyed earlier.
    if (m_hWnd) CWnd::DestroyWindow();
}

const MessageMap& CWnd::Messages() {
    // The root of the map chain: it has no entries and no base, which ends the walk in WindowProc.
    static const MessageMap map(nullptr, {});
    return map;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    return hWnd ? WindowTable::Instance().Find(hWnd) : nullptr;
}

// Goes from widget to handle to window, so a widget that stands for no window, such as a helper
// inside a control, gives nullptr.
CWnd* CWnd::FromWidget(const QObject* widget) {
    if (!widget) return nullptr;
    const auto it = WidgetHandles().find(widget);
    return it != WidgetHandles().end() ? FromHandle(it->second) : nullptr;
}

QWidget* CWnd::GetWidget() const {
    return m_port ? m_port->Widget() : nullptr;
}

BOOL CWnd::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID) {
    // One object holds one window at a time; it can be created again once DestroyWindow or
    // WidgetGone has cleared the handle.
    if (m_hWnd) return FALSE;
    QWidget* parent = pParentWnd ? pParentWnd->GetWidget() : nullptr;
    if ((pParentWnd && !parent) || ((dwStyle & WS_CHILD) && !parent)) return FALSE;
    auto* w = new PlainWindow(parent);
    // Qt embeds a widget in its parent by default. This flag makes it a top-level window that the
    // parent still owns and deletes.
    if (!(dwStyle & WS_CHILD) && parent) w->setWindowFlag(Qt::Window);
    // A window erases its background itself, where it is asked to (WndEvents::Paint).
    if (!(dwStyle & WS_CHILD)) w->setAttribute(Qt::WA_OpaquePaintEvent);
    w->setGeometry(ToQRect(rect));
    w->setWindowTitle(QString::fromUtf8(lpszWindowName ? lpszWindowName : ""));
    w->setEnabled(!(dwStyle & WS_DISABLED));
    // Attached before it can be shown, so that the port's event filter is in place for the first
    // show and paint.
    AttachWidget(w, nID, dwStyle);
    // Explicitly hidden, so that showing the parent does not show it.
    w->setVisible((dwStyle & WS_VISIBLE) != 0);
    return TRUE;
}

BOOL CWnd::AttachWidget(QWidget* widget, UINT nID, DWORD dwStyle) {
    if (m_port || !widget) return FALSE;
    m_port = new WndPort(this, widget, nID, dwStyle);
    // The port is the receiver of posted messages, so it has to exist before the handle does; from
    // here on another thread holding the handle can post.
    m_hWnd = WindowTable::Instance().Add(this, m_port);
    WidgetHandles()[widget] = m_hWnd;
    widget->installEventFilter(m_port);
    // Qt may delete the widget with its parent; the window is then gone as well.
    QObject::connect(widget, &QObject::destroyed, m_port, [this, widget] {
        // The widget is already being destroyed, so its pointer serves as a map key and nothing
        // more.
        WidgetHandles().erase(widget);
        WidgetGone();
    });
    return TRUE;
}

// Runs when Qt deletes the widget by itself, so no WM_DESTROY is sent. The handle leaves the table
// first, which stops further posts, and the members are cleared before the port is released, so
// this object already reads as having no window.
void CWnd::WidgetGone() {
    WindowTable::Instance().Remove(m_hWnd);
    m_hWnd = nullptr;
    WndPort* port = m_port;
    m_port = nullptr;
    port->Release();
}

// The order matters: WM_DESTROY while the window still works, then the children, the handle, the
// port and last the widget. Handlers run on the way and may destroy this same window, hence the
// repeated checks of m_hWnd.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    SendMessage(WM_DESTROY);
    if (!m_hWnd) return TRUE;  // the handler destroyed it already
    QWidget* w = m_port->Widget();
    if (w) {
        // Children go first, each with its own WM_DESTROY, while this window still exists.
        std::vector<QPointer<QObject>> kids(w->children().begin(), w->children().end());
        // Works on a copy, since destroying a child changes the widget's own list. A handler may
        // also delete a sibling; its QPointer then turns null and FromWidget returns nullptr for
        // it.
        for (const QPointer<QObject>& kid : kids) {
            if (CWnd* child = FromWidget(kid)) child->DestroyWindow();
        }
    }
    // A child's WM_DESTROY handler may have destroyed this window too; w and m_port must not be
    // used after that.
    if (!m_hWnd) return TRUE;
    WindowTable::Instance().Remove(m_hWnd);
    m_hWnd = nullptr;
    WndPort* port = m_port;
    m_port = nullptr;
    if (w) {
        // Cuts the destroyed connection before the widget is deleted. Otherwise the deletion would
        // call WidgetGone, which would release a port that m_port no longer points to.
        QObject::disconnect(w, nullptr, port, nullptr);
        w->removeEventFilter(port);
        WidgetHandles().erase(w);
    }
    port->Release();
    if (w) {
        // Qt code below us may still use the widget (a button emitting clicked).
        if (WndPort::InDispatch()) {
            // Deferred deletion waits until control is back in the event loop, so the widget is
            // hidden now to vanish from the screen at once.
            w->hide();
            w->deleteLater();
        } else {
            delete w;
        }
    }
    return TRUE;
}

void CWnd::DeliverPostedMessages() {
    // Limited to this port and this event type: paints, timers and other windows' messages stay
    // queued.
    if (m_port) QCoreApplication::sendPostedEvents(m_port, MessageEvent::Type());
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a window the handle is null, which the table never holds, so the result is FALSE.
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return 0;
    return WindowProc(message, wParam, lParam);
}

// The first matching entry wins and nothing further runs by itself. A handler that wants the
// default as well must pass the message on, as OnSysCommand and OnPaint do.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const MessageMapEntry* entry = nullptr;
    for (const MessageMap* map = &GetMessageMap(); map && !entry; map = map->Base()) {
        entry = map->Find(message, wParam);
    }
    return entry ? Invoke(*entry, message, wParam, lParam) : DefWindowProc(message, wParam, lParam);
}

// The handler's type decides how the parameters are unpacked: a timer handler gets wParam as its
// id, a command handler gets nothing. Handlers that return nothing answer 0.
LRESULT CWnd::Invoke(const MessageMapEntry& entry, UINT, WPARAM wParam, LPARAM lParam) {
    return std::visit(
        [&](auto f) -> LRESULT {
            using F = decltype(f);
            if constexpr (std::is_same_v<F, MessageHandler>) {
                return (this->*f)(wParam, lParam);
            } else if constexpr (std::is_same_v<F, CommandHandler>) {
                (this->*f)();
                return 0;
            } else if constexpr (std::is_same_v<F, TimerHandler>) {
                (this->*f)(static_cast<UINT_PTR>(wParam));
                return 0;
            } else if constexpr (std::is_same_v<F, SysCommandHandler>) {
                (this->*f)(static_cast<UINT>(wParam), lParam);
                return 0;
            } else {
                // A handler type added to the variant without a branch of its own fails to compile
                // here.
                static_assert(std::is_same_v<F, QueryCursorHandler>);
                return reinterpret_cast<LRESULT>((this->*f)());
            }
        },
        entry.handler);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

void CWnd::OnSysCommand(UINT nID, LPARAM lParam) {
    // Calls the default directly. SendMessage would walk the maps again and come back to the
    // derived handler that called this, without end.
    DefWindowProc(WM_SYSCOMMAND, nID, lParam);
}

void CWnd::OnPaint() {
    DefWindowProc(WM_PAINT, 0, 0);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* w = GetWidget();
    switch (message) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_SYSCOMMAND:
            // The mask drops the low four bits, so 0xF063 counts as SC_CLOSE (0xF060). Closing
            // goes through WM_CLOSE, so a window that maps that message can still refuse or ask
            // first.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE);
            return 0;
        case WM_SETICON: {
            if (!m_port) return 0;
            const auto hIcon = reinterpret_cast<HICON>(lParam);
            // A handle that the icon table does not find leaves the widget's icon as it was; the
            // previous handle is returned either way.
            const HICON old = m_port->SetIcon(wParam == ICON_BIG, hIcon);
            // One Qt icon holds both sizes; the desktop picks the one it needs.
            if (const QIcon* icon = IconTable::Instance().Find(hIcon)) w->setWindowIcon(*icon);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_ICONERASEBKGND: {
            // The background in the window's own colour, in the context handed over.
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            // FALSE tells the sender that nothing was erased.
            if (!dc || !w) return FALSE;
            CRect client;
            GetClientRect(&client);
            const QColor bg = w->palette().color(QPalette::Window);
            dc->FillSolidRect(&client,
                              RGB(static_cast<BYTE>(bg.red()), static_cast<BYTE>(bg.green()),
                                  static_cast<BYTE>(bg.blue())));
            return TRUE;
        }
        case WM_QUERYDRAGICON:
            return m_port ? reinterpret_cast<LRESULT>(m_port->Icon(true)) : 0;
        default:
            return 0;
    }
}

QString CWnd::ReadText() const {
    QWidget* w = GetWidget();
    return w ? w->windowTitle() : QString();
}

void CWnd::WriteText(const QString& text) {
    if (QWidget* w = GetWidget()) w->setWindowTitle(text);
}

// Looks at direct children, not deeper ones, and the first match wins when ids repeat. The list
// also holds objects that are no windows, such as layouts; FromWidget gives nullptr for those.
CWnd* CWnd::GetDlgItem(int nID) const {
    QWidget* w = GetWidget();
    if (!w) return nullptr;
    for (QObject* kid : w->children()) {
        CWnd* child = FromWidget(kid);
        if (child && child->GetDlgCtrlID() == nID) return child;
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return m_port ? static_cast<int>(m_port->Id()) : 0;
}

// A top-level window created with a parent reports that owner here, because the Qt parent stays
// set.
CWnd* CWnd::GetParent() const {
    QWidget* w = GetWidget();
    return w ? FromWidget(w->parentWidget()) : nullptr;
}

CWnd* CWnd::GetWindow(UINT nCmd) const {
    if (!m_port) return nullptr;
    switch (nCmd) {
        case GW_HWNDNEXT:
            // The port names its neighbours by handle, so one destroyed in the meantime gives
            // nullptr, not a dangling pointer.
            return FromHandle(m_port->Next());
        case GW_CHILD:
            return FromHandle(m_port->FirstChild());
        default:
            return nullptr;
    }
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    QWidget* w = GetWidget();
    if (!lpRect) return;
    if (!w) {
        *lpRect = CRect();
        return;
    }
    // A top-level window's rectangle includes its title bar and borders; a child has no frame, so
    // its client area is mapped to the screen.
    if (w->isWindow()) {
        FromQRect(w->frameGeometry(), lpRect);
    } else {
        FromQRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), lpRect);
    }
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    QWidget* w = GetWidget();
    if (!lpRect) return;
    *lpRect = w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

double CWnd::GetDevicePixelRatio() const {
    QWidget* w = GetWidget();
    return w ? w->devicePixelRatio() : 1.0;
}

void CWnd::ScreenToClient(POINT* p) const {
    QWidget* w = GetWidget();
    if (!w || !p) return;
    QPoint q = w->mapFromGlobal(QPoint(p->x, p->y));
    *p = {q.x(), q.y()};
}

void CWnd::ScreenToClient(LPRECT r) const {
    if (!r) return;
    POINT tl{r->left, r->top}, br{r->right, r->bottom};
    ScreenToClient(&tl);
    ScreenToClient(&br);
    *r = CRect(tl.x, tl.y, br.x, br.y);
}

// Shifts the rectangle by the offset between the two origins and keeps its size: with this window
// at 30,40 inside pwndTo, (0,0,50,20) becomes (30,40,80,60). If either window is missing its
// widget, the rectangle stays unchanged.
void CWnd::MapWindowPoints(const CWnd* pwndTo, LPRECT r) const {
    QWidget* from = GetWidget();
    QWidget* to = pwndTo ? pwndTo->GetWidget() : nullptr;
    if (!r || !from || (pwndTo && !to)) return;
    QPoint delta;
    if (to && (to == from || to->isAncestorOf(from))) {
        delta = from->mapTo(to, QPoint());  // within one window: no trip through the screen
    } else {
        delta = from->mapToGlobal(QPoint()) - (to ? to->mapToGlobal(QPoint()) : QPoint());
    }
    *r =
        CRect(r->left + delta.x(), r->top + delta.y(), r->right + delta.x(), r->bottom + delta.y());
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL) {
    // For a child x and y are relative to the parent. For a top-level window they place the client
    // area on the screen, without the frame that GetWindowRect includes. Negative sizes become 0.
    if (QWidget* w = GetWidget()) w->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
}

void CWnd::SyncEnabled() {
    QWidget* w = GetWidget();
    if (!w) return;
    const bool enabled = !m_port->IsDisabled();
    // Compared first because setEnabled sends change events and causes a repaint of its own.
    if (w->isEnabled() != enabled) w->setEnabled(enabled);
}

void CWnd::InvalidateRect(const RECT* lpRect, BOOL bErase) {
    QWidget* w = GetWidget();
    if (!w) return;
    SyncEnabled();
    // Without bErase the window's paint handler paints over what is there. That holds for
    // the repaints kept for the end of a delivery (the meters' ticks); a repaint Qt does at
    // its own time erases all it paints (WndEvents::Paint), as Qt may add to it.
    const QRect rect = lpRect ? ToQRect(*lpRect) : w->rect();
    // When Defer takes the area, the port keeps it until its deferred repaints are posted, which
    // UpdateWindow forces; otherwise Qt merges it with the areas already waiting.
    if (!WndPort::Defer(w, rect, bErase != FALSE)) w->update(rect);
}

void CWnd::UpdateWindow() {
    QWidget* w = GetWidget();
    if (!w) return;
    // Paints what is invalid now, without waiting for the event loop.
    WndPort::PostDeferred();
    // Qt posts the update request to the top-level widget, not to the child, so this paints
    // whatever is pending in the whole top-level window. Deferred areas have to be posted before
    // it, or they would miss this paint.
    QCoreApplication::sendPostedEvents(w->window(), QEvent::UpdateRequest);
}

// Invalidates before updating, so with both flags the new area is painted before this returns.
// RDW_UPDATENOW alone paints what was already invalid. The region argument is ignored; a null
// rectangle means the whole client area.
BOOL CWnd::RedrawWindow(const RECT* lpRectUpdate, void*, UINT flags) {
    if (!m_hWnd) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateRect(lpRectUpdate, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW) UpdateWindow();
    return TRUE;
}

DWORD CWnd::GetStyle() const {
    return m_port ? m_port->Style() : 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
    return m_port && m_port->ModifyStyle(dwRemove, dwAdd) ? TRUE : FALSE;
}

// Asks the port's own state, not the widget's, so the answer is current before SyncEnabled has
// run, and a disabled parent does not change it.
BOOL CWnd::IsWindowEnabled() const {
    return m_port && !m_port->IsDisabled();
}

BOOL CWnd::IsWindowVisible() const {
    // Qt also counts a widget as not visible while a parent is hidden; being covered by other
    // windows makes no difference.
    QWidget* w = GetWidget();
    return w && w->isVisible();
}

BOOL CWnd::IsIconic() const {
    QWidget* w = GetWidget();
    return w && w->isWindow() && w->isMinimized();
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    // Null is taken as empty text. WriteText is virtual, so a control can set its own text instead
    // of a caption.
    if (GetWidget()) WriteText(QString::fromUtf8(lpszString ? lpszString : ""));
}

void CWnd::GetWindowText(CString& rString) const {
    rString = CString(GetWidget() ? ReadText().toUtf8().toStdString() : std::string());
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
    if (CWnd* item = GetDlgItem(nID)) item->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    // Emptied first, so a missing control gives an empty string and length 0 instead of the
    // caller's old text.
    rString.Empty();
    if (CWnd* item = GetDlgItem(nID)) item->GetWindowText(rString);
    return rString.GetLength();
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* item = GetDlgItem(nID);
    // 0 also stands for a missing control, so it cannot be told from a handler that answered 0.
    return item ? item->SendMessage(message, wParam, lParam) : 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer) {
    // Timer callbacks are not offered: every tick comes through the message map.
    if (!m_port || lpfnTimer) return 0;
    // Zero is kept for failure: a timer started with id 0 runs under 0, but the call returns 1.
    return m_port->StartTimer(nIDEvent, nElapse) ? (nIDEvent ? nIDEvent : 1) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return m_port && m_port->StopTimer(nIDEvent) ? TRUE : FALSE;
}

// Sent as a message, so a window that maps WM_SETICON sees the change; without a window the result
// is nullptr.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}
