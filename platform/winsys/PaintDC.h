// SPDX-License-Identifier: GPL-3.0-or-later
// The context of a paint handler: it paints the window's invalid region, and only while
// WM_PAINT runs (elsewhere it draws nothing).
#pragma once

#include "platform/winsys/DC.h"

class CWnd;

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    // The area being repainted, in client pixels (its bounding box).
    RECT m_rcPaint{};
};
