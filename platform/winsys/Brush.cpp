// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/Brush.h"

// Guards a colour with one flag, which DeleteObject clears so another create can succeed.
BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    if (valid_) return FALSE;
    color_ = crColor;
    valid_ = true;
    return TRUE;
}

BOOL CBrush::DeleteObject() {
    if (!valid_) return FALSE;
    // color_ stays, so GetColor still returns the old colour.
    valid_ = false;
    return TRUE;
}
