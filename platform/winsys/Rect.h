// SPDX-License-Identifier: GPL-3.0-or-later
// Rectangles in pixels: left/top inclusive, right/bottom exclusive.
#pragma once

#include "platform/winsys/WinTypes.h"

// Plain rectangle and point structures, with a class over the rectangle that adds construction,
// size and comparison but no data, so both share the same four fields.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct POINT {
    LONG x;
    LONG y;
};

class CRect : public RECT {
public:
    constexpr CRect() : RECT{0, 0, 0, 0} {}
    constexpr CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}

    // Needs no +1 because right is exclusive: 10 to 30 is 20 wide. Nothing is normalised, so
    // swapped edges give a negative size.
    constexpr LONG Width() const { return right - left; }
    constexpr LONG Height() const { return bottom - top; }

    // The pointer refers to this object itself, so a callee's writes land here.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    constexpr bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
