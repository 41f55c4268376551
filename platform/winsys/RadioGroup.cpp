// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/RadioGroup.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include "platform/winsys/Wnd.h"

namespace {

// Keeps a set of radio buttons behind one main tab stop and lets the arrow keys walk through them.
// Adding a button joins it to the exclusive group and routes its key presses through the event
// filter. An accepted arrow key focuses and clicks another button, and the resulting toggle signal
// recomputes the focus policies, so the tab stop follows the selection.
bool IsTemplateTabStop(const QAbstractButton* b) {
    const CWnd* wnd = CWnd::FromWidget(b);
    return wnd && (wnd->GetStyle() & WS_TABSTOP);
}

bool CanTakeFocus(const QAbstractButton* b) {
    const CWnd* wnd = CWnd::FromWidget(b);
    return b->isEnabled() && !b->isHidden() && (!wnd || wnd->IsWindowEnabled());
}

}  // namespace

RadioGroup::RadioGroup(QObject* parent) : QButtonGroup(parent) {
    setExclusive(true);
    connect(this, &QButtonGroup::buttonToggled, this, [this] { UpdateTabStop(); });
}

void RadioGroup::Add(QAbstractButton* button) {
    addButton(button);
    button->installEventFilter(this);
    UpdateTabStop();
}

void RadioGroup::UpdateTabStop() {
    const QList<QAbstractButton*> all = buttons();
    if (all.isEmpty()) return;
    QAbstractButton* current = all.front();
    for (QAbstractButton* b : all) {
        if (b->isChecked()) {
            current = b;
            break;
        }
    }
    for (QAbstractButton* b : all) {
        // ClickFocus takes a button out of the Tab chain, yet the mouse and setFocus still reach
        // it.
        b->setFocusPolicy(b == current || IsTemplateTabStop(b) ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    // Arrows on the numeric keypad carry KeypadModifier, so it is let through; any other modifier
    // leaves the key to the button.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    int step = 0;
    switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            return false;
    }
    auto* from = qobject_cast<QAbstractButton*>(watched);
    const QList<QAbstractButton*> all = buttons();
    const auto at = all.indexOf(from);
    if (!from || at < 0 || !CanTakeFocus(from)) return false;
    const auto n = all.size();
    // Adding n keeps the index from going negative: with three buttons, Left on index 0 gives (0 -
    // 1 + 3) % 3 = 2. The walk ends back at the start if no other button is usable.
    for (qsizetype i = (at + step + n) % n; i != at; i = (i + step + n) % n) {
        QAbstractButton* to = all[i];
        if (!CanTakeFocus(to)) continue;
        to->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        to->click();  // an automatic radio button is selected as it gets the focus
        break;
    }
    // The arrow is consumed even when no button could take the focus.
    return true;
}
