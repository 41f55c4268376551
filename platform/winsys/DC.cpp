// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/DC.h"

#include <QPainter>
#include <QRegion>
#include <cmath>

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

// Stores the painter only once it has begun, since the drawing methods take a non-null painter_ to
// mean they may draw.
bool CDC::Begin(QPaintDevice* device) {
    auto painter = std::make_unique<QPainter>();
    if (!device || !painter->begin(device)) return false;
    // What a window pixel becomes on the device: the screen's scale on a widget, or that of
    // the image a render draws into.
    const QTransform t = painter->deviceTransform();
    // The length of a transformed horizontal unit step: a plain 1.5 scale has m11 = 1.5 and m12 =
    // 0, giving 1.5.
    const double ratio = std::hypot(t.m11(), t.m12());
    ratio_ = ratio > 0 ? ratio : 1.0;
    painter_ = std::move(painter);
    return true;
}

// May run twice, as the destructor calls it too. The device pixel setting is kept for the next
// Begin.
void CDC::End() {
    if (painter_) painter_->end();
    painter_.reset();
    clip_.reset();
    ratio_ = 1.0;
}

void CDC::SetClip(const QRegion& region) {
    if (!painter_) return;
    clip_ = std::make_unique<QRegion>(region);
    const QRect box = region.boundingRect();
    // QRect::right() is inclusive, so the exclusive edges come from the size: left 10 and width 5
    // give right 15.
    clipBounds_ = {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
}

// Rounds outward so that a partly covered window pixel counts. At ratio 1.5, device columns 1 to 4
// become 0.67 to 2.67, hence window columns 0 to 3.
QRect CDC::Covered(const RECT& r) const {
    if (!devicePixels_ || ratio_ == 1.0) return ToQRect(r);
    const int left = static_cast<int>(std::floor(r.left / ratio_));
    const int top = static_cast<int>(std::floor(r.top / ratio_));
    const int right = static_cast<int>(std::ceil(r.right / ratio_));
    const int bottom = static_cast<int>(std::ceil(r.bottom / ratio_));
    return QRect(left, top, right - left, bottom - top);
}

BOOL CDC::RectVisible(const RECT* lpRect) const {
    if (!painter_ || !lpRect || lpRect->right <= lpRect->left || lpRect->bottom <= lpRect->top) {
        return FALSE;
    }
    if (!clip_) return TRUE;
    // Most rectangles asked about (a meter's twenty segments) lie clear of the few painted.
    const QRect r = Covered(*lpRect);
    const RECT& b = clipBounds_;
    // Edges are exclusive, so a rectangle starting exactly where the bounds end is outside.
    if (r.left() >= b.right || r.left() + r.width() <= b.left || r.top() >= b.bottom ||
        r.top() + r.height() <= b.top) {
        return FALSE;
    }
    // Overlapping the bounding box is not enough: the region may have gaps there.
    return clip_->intersects(r) ? TRUE : FALSE;
}

void CDC::FillRect(const RECT* lpRect, CBrush* pBrush) {
    if (!lpRect || !pBrush || !pBrush->IsValid()) return;
    FillSolidRect(lpRect, pBrush->GetColor());
}

void CDC::FillSolidRect(const RECT* lpRect, COLORREF crColor) {
    if (!painter_ || !lpRect) return;
    Fill(*lpRect, crColor);
}

void CDC::Fill(const RECT& r, COLORREF crColor) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    // The painter still works in window pixels, so device coordinates are divided by the ratio and
    // its own scale multiplies them back: at 1.5, device edges 3 and 6 are passed as 2 and 4.
    const bool device = devicePixels_ && ratio_ != 1.0;
    const auto fill = [&] {
        if (device) {
            // Edges at whole device pixels: the raster engine fills exactly those pixels.
            painter_->fillRect(QRectF(r.left / ratio_, r.top / ratio_, (r.right - r.left) / ratio_,
                                      (r.bottom - r.top) / ratio_),
                               ToQColor(crColor));
        } else {
            painter_->fillRect(ToQRect(r), ToQColor(crColor));
        }
    };
    fill();
}

void CDC::FrameRect(const RECT* lpRect, CBrush* pBrush) {
    if (!painter_ || !lpRect || !pBrush || !pBrush->IsValid()) return;
    const RECT r = *lpRect;
    if (r.right <= r.left || r.bottom <= r.top) return;
    const COLORREF colour = pBrush->GetColor();
    // Four strips, each one unit thick in the current mode, so one device pixel when device pixels
    // are on. Corners are painted twice, which is harmless with an opaque colour.
    Fill({r.left, r.top, r.right, r.top + 1}, colour);
    Fill({r.left, r.bottom - 1, r.right, r.bottom}, colour);
    Fill({r.left, r.top, r.left + 1, r.bottom}, colour);
    Fill({r.right - 1, r.top, r.right, r.bottom}, colour);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    if (!painter_) return FALSE;
    const QIcon* icon = IconTable::Instance().Find(hIcon);
    if (!icon) return FALSE;
    const QSize size(kIconSize, kIconSize);
    // The position is in window pixels even while device pixels are on.
    painter_->drawPixmap(QPoint(x, y), icon->pixmap(size));
    return TRUE;
}
