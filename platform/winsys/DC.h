// SPDX-License-Identifier: GPL-3.0-or-later
// A device context: a painter on a window's widget. HDC is the CDC's own address, handed out
// for messages such as WM_ICONERASEBKGND and turned back with FromHandle.
#pragma once

#include <memory>

#include "platform/winsys/Brush.h"
#include "platform/winsys/ColorRef.h"
#include "platform/winsys/Rect.h"
#include "platform/winsys/WinTypes.h"

class QPainter;
class QRect;
class QPaintDevice;
class QRegion;

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const {
        return painter_ ? reinterpret_cast<HDC>(const_cast<CDC*>(this)) : nullptr;
    }
    static CDC* FromHandle(HDC hDC) { return reinterpret_cast<CDC*>(hDC); }

    // Paints over the rectangle (right and bottom exclusive) with the brush's colour.
    void FillRect(const RECT* lpRect, CBrush* pBrush);
    void FillSolidRect(const RECT* lpRect, COLORREF crColor);
    // Paints a border one pixel wide just inside the rectangle with the brush's colour.
    void FrameRect(const RECT* lpRect, CBrush* pBrush);
    // Draws the icon's large (32 x 32) image with its top-left corner at x, y.
    BOOL DrawIcon(int x, int y, HICON hIcon);
    // Whether any part of the rectangle lies in the area being painted (for a context
    // without a clip, whether it draws at all).
    BOOL RectVisible(const RECT* lpRect) const;

    // Device pixels a pixel of the window on what is painted: 1, or the desktop's scale
    // (1.25, 1.5, 2, ...) on a scaled screen.
    double GetDevicePixelRatio() const { return ratio_; }
    // While on, the rectangles given to the fills, FrameRect and RectVisible are in device
    // pixels (the window's origin, GetDevicePixelRatio() of them a window pixel): shapes laid
    // out in them fall on whole device pixels, sharp and evenly spaced at any scale. Off by
    // default; at a ratio of 1 it changes nothing.
    void SetDevicePixels(BOOL bOn) { devicePixels_ = bOn != FALSE; }

protected:
    QPainter* GetPainter() const { return painter_.get(); }
    // Starts painting on a device; false (and a context that draws nothing) on failure.
    bool Begin(QPaintDevice* device);
    void End();
    // The region being painted, which RectVisible tests against. The painter needs no clip
    // of its own: Qt limits a paint event's painting to its region already.
    void SetClip(const QRegion& region);

private:
    // The area in window pixels that a rectangle given to this context covers.
    QRect Covered(const RECT& r) const;
    void Fill(const RECT& r, COLORREF crColor);

    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QRegion> clip_;
    RECT clipBounds_{};  // the clip's bounding box, when there is a clip
    double ratio_ = 1.0;
    bool devicePixels_ = false;
};
