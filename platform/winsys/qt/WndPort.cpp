// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/WndPort.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimerEvent>
#include <vector>

#include "platform/winsys/Wnd.h"
#include "platform/winsys/qt/MessageEvent.h"

namespace {
int g_dispatchDepth = 0;  // GUI thread only

// Repaints asked for while a timer or a posted message is delivered, gathered by top-level
// window (the region in its coordinates) and painted as the delivery returns, in the same
// turn of the event loop: Qt's own way posts a request that costs the loop another turn.
// One list per delivery in progress, innermost last; GUI thread only.
struct Deferred {
    QPointer<QWidget> window;
    QRegion region;
    QRegion erase;  // the part asked for with its background erased
};
std::vector<std::vector<Deferred>*> g_deferred;

// The window being repainted as a delivery returns, what that repaint asked for, and the
// part of it asked for without erasing; GUI thread only.
QWidget* g_repainting = nullptr;
QRegion g_repaint;
QRegion g_unerased;

}  // namespace

void WndPort::PostDeferred() {
    for (std::vector<Deferred>* list : g_deferred) {
        for (const Deferred& d : *list)
            if (d.window) d.window->update(d.region);
        list->clear();
    }
}

QRegion WndPort::Unerased(const QWidget* window, const QRegion& painted) {
    return window == g_repainting && painted == g_repaint ? g_unerased : QRegion();
}

bool WndPort::Defer(QWidget* widget, const QRect& rect, bool erase) {
    if (g_deferred.empty()) return false;
    if (!widget->isVisible()) return true;  // Qt ignores repaints of a hidden widget too
    QWidget* window = widget->window();
    const QRect r = rect.intersected(widget->rect());
    if (r.isEmpty()) return true;
    const QRegion region(QRect(widget->mapTo(window, r.topLeft()), r.size()));
    // Only the window's own paint handler paints over what is there; a control's look may
    // rely on the background beneath it.
    if (widget != window) erase = true;
    std::vector<Deferred>& list = *g_deferred.back();
    for (Deferred& d : list) {
        if (d.window == window) {
            d.region += region;
            if (erase) d.erase += region;
            return true;
        }
    }
    static const bool hooked = [] {
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                             &WndPort::PostDeferred);
        return true;
    }();
    (void)hooked;
    list.push_back({window, region, erase ? region : QRegion()});
    return true;
}

WndPort::Dispatch::Dispatch() {
    ++g_dispatchDepth;
}
WndPort::Dispatch::~Dispatch() {
    --g_dispatchDepth;
}
bool WndPort::InDispatch() {
    return g_dispatchDepth > 0;
}

WndPort::WndPort(CWnd* owner, QWidget* widget, UINT id, DWORD style)
    : owner_(owner), widget_(widget), id_(id), style_(style) {}

WndPort::~WndPort() = default;

bool WndPort::ModifyStyle(DWORD remove, DWORD add) {
    const DWORD style = (style_ & ~remove) | add;
    if (style == style_) return false;
    style_ = style;
    return true;
}

HICON WndPort::SetIcon(bool big, HICON icon) {
    HICON& slot = big ? bigIcon_ : smallIcon_;
    const HICON old = slot;
    slot = icon;
    return old;
}

CMenu* WndPort::SetSystemMenu(std::shared_ptr<CMenu> menu) {
    systemMenu_ = std::move(menu);
    return systemMenu_.get();
}

void WndPort::Detach() {
    for (const auto& [id, qtId] : timers_) killTimer(qtId);
    timers_.clear();
    owner_ = nullptr;
    QCoreApplication::removePostedEvents(this, MessageEvent::Type());
}

void WndPort::Release() {
    Detach();
    // Released from inside one of its own events: the event's frame finishes the job.
    if (handling_ > 0) {
        released_ = true;
    } else {
        delete this;
    }
}

void WndPort::Deliver(UINT message, WPARAM wParam, LPARAM lParam) {
    Dispatch d;
    std::vector<Deferred> deferred;
    g_deferred.push_back(&deferred);
    ++handling_;
    owner_->SendMessage(message, wParam, lParam);
    --handling_;
    g_deferred.pop_back();
    // One paint and one flush a window, however many rectangles the handler invalidated.
    for (const Deferred& w : deferred) {
        if (!w.window) continue;
        g_repainting = w.window;
        g_repaint = w.region;
        g_unerased = w.region.subtracted(w.erase);
        w.window->repaint(w.region);
        g_repainting = nullptr;
        g_repaint = g_unerased = QRegion();
    }
}

bool WndPort::StartTimer(UINT_PTR id, UINT elapseMs) {
    StopTimer(id);  // setting an existing timer again restarts it with the new period
    int qtId = startTimer(static_cast<int>(elapseMs), Qt::PreciseTimer);
    if (qtId == 0) return false;
    timers_[id] = qtId;
    return true;
}

bool WndPort::StopTimer(UINT_PTR id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    killTimer(it->second);
    timers_.erase(it);
    return true;
}

bool WndPort::event(QEvent* e) {
    if (e->type() != MessageEvent::Type()) return QObject::event(e);
    const MessageEvent::Message m = static_cast<MessageEvent*>(e)->Get();
    // A message posted before the window went away finds no owner (or a new handle).
    if (owner_ && owner_->m_hWnd == m.hWnd) Deliver(m.message, m.wParam, m.lParam);
    if (released_ && handling_ == 0) delete this;  // as Qt's own deferred delete does
    return true;
}

bool WndPort::eventFilter(QObject*, QEvent* e) {
    // Whenever the window paints, it paints the state its style says: the style bit is the
    // one truth about being disabled, however it was changed.
    if (e->type() == QEvent::Paint && owner_) owner_->SyncEnabled();
    if (!IsDisabled()) return false;
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

void WndPort::timerEvent(QTimerEvent* e) {
    for (const auto& [id, qtId] : timers_) {
        if (qtId != e->timerId()) continue;
        const UINT_PTR nIDEvent = id;  // the handler may kill this timer
        if (owner_) Deliver(WM_TIMER, nIDEvent, 0);
        if (released_ && handling_ == 0) delete this;
        return;
    }
}
