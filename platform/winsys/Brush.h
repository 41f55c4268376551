// SPDX-License-Identifier: GPL-3.0-or-later
// A solid brush: just a colour until it is deleted.
#pragma once

#include "platform/winsys/ColorRef.h"
#include "platform/winsys/WinTypes.h"

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }

    // FALSE when the brush holds a colour already, as a second create would leak there.
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL DeleteObject();

    bool IsValid() const { return valid_; }
    COLORREF GetColor() const { return color_; }

private:
    COLORREF color_ = 0;
    bool valid_ = false;
};
