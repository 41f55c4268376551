// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/GroupBoxWidget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace {
constexpr int kTitleIndent = 8;  // [px] from the left edge to the caption
constexpr int kTitleGap = 2;     // [px] of cleared frame either side of the caption
constexpr int kLineReach = 3;    // [px] from an edge that the frame lines may touch
}  // namespace

GroupBoxWidget::GroupBoxWidget(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void GroupBoxWidget::SetTitle(const QString& title) {
    title_ = title;
    update();
}

QRect GroupBoxWidget::Inside() const {
    // The frame lines are two pixels wide and the caption lies above fm.height(); one pixel
    // more on each side keeps the lines whole however a scaled screen rounds them.
    return rect().adjusted(kLineReach, fontMetrics().height() + 1, -kLineReach, -kLineReach);
}

void GroupBoxWidget::UpdateMask() {
    const QRect inside = Inside();
    if (inside.isEmpty()) {
        clearMask();
    } else {
        setMask(QRegion(rect()).subtracted(inside));
    }
}

void GroupBoxWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    UpdateMask();
}

void GroupBoxWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) UpdateMask();
}

void GroupBoxWidget::paintEvent(QPaintEvent* e) {
    const QFontMetrics fm = fontMetrics();
    // A repaint of what is inside has nothing of the box to draw.
    if (e->region().subtracted(Inside()).isEmpty()) return;
    QPainter p(this);
    const int top = fm.height() / 2;
    const QRect frame(0, top, width() - 1, height() - 1 - top);
    // Etched: a shadow line with a light line one pixel inside and below it.
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(frame.translated(1, 1).adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    if (title_.isEmpty()) return;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
    QRect text = fm.boundingRect(QRect(kTitleIndent, 0, width() - 2 * kTitleIndent, fm.height()),
                                 flags, title_);
    p.fillRect(text.adjusted(-kTitleGap, 0, kTitleGap, 0), palette().color(QPalette::Window));
    style()->drawItemText(&p, text, flags, palette(), isEnabled(), title_, QPalette::WindowText);
}
