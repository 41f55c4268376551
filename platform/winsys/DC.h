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

protected:
    QPainter* GetPainter() const { return painter_.get(); }
    // Starts painting on a device; false (and a context that draws nothing) on failure.
    bool Begin(QPaintDevice* device);
    void End();
    // Limits painting to the region, as the clip that RectVisible tests against.
    void SetClip(const QRegion& region);

private:
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QRegion> clip_;
};
