// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/DC.h"

#include <QPainter>
#include <QRegion>

#include "platform/winsys/IconTable.h"
#include "platform/winsys/WinConst.h"

namespace {
QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);  // empty when inverted
}
}  // namespace

CDC::CDC() = default;

CDC::~CDC() {
    End();
}

bool CDC::Begin(QPaintDevice* device) {
    auto painter = std::make_unique<QPainter>();
    if (!device || !painter->begin(device)) return false;
    painter_ = std::move(painter);
    return true;
}

void CDC::End() {
    if (painter_) painter_->end();
    painter_.reset();
    clip_.reset();
}

void CDC::SetClip(const QRegion& region) {
    if (!painter_) return;
    painter_->setClipRegion(region);
    clip_ = std::make_unique<QRegion>(region);
}

BOOL CDC::RectVisible(const RECT* lpRect) const {
    if (!painter_ || !lpRect) return FALSE;
    const QRect r = ToQRect(*lpRect);
    if (r.isEmpty()) return FALSE;
    return !clip_ || clip_->intersects(r) ? TRUE : FALSE;
}

void CDC::FillRect(const RECT* lpRect, CBrush* pBrush) {
    if (!lpRect || !pBrush || !pBrush->IsValid()) return;
    FillSolidRect(lpRect, pBrush->GetColor());
}

void CDC::FillSolidRect(const RECT* lpRect, COLORREF crColor) {
    if (!painter_ || !lpRect) return;
    QRect r = ToQRect(*lpRect);
    if (r.isEmpty()) return;
    if (clip_ && clip_->contains(r)) {
        // Wholly inside the clip, which then changes no pixel: the unclipped fill is the
        // raster engine's plain rectangle, the clipped one goes span by span.
        painter_->setClipping(false);
        painter_->fillRect(r, ToQColor(crColor));
        painter_->setClipping(true);
        return;
    }
    painter_->fillRect(r, ToQColor(crColor));
}

void CDC::FrameRect(const RECT* lpRect, CBrush* pBrush) {
    if (!painter_ || !lpRect || !pBrush || !pBrush->IsValid()) return;
    const QRect r = ToQRect(*lpRect);
    if (r.isEmpty()) return;
    const QColor colour = ToQColor(pBrush->GetColor());
    painter_->fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    painter_->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    painter_->fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    painter_->fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    if (!painter_) return FALSE;
    const QIcon* icon = IconTable::Instance().Find(hIcon);
    if (!icon) return FALSE;
    const QSize size(kIconSize, kIconSize);
    painter_->drawPixmap(QPoint(x, y), icon->pixmap(size));
    return TRUE;
}
