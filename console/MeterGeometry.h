// SPDX-License-Identifier: GPL-3.0-or-later
// Where the 20 segments of a meter sit inside its frame, and their colours.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "console/MeterTick.h"
#include "platform/winsys/Gdi.h"
#include "platform/winsys/Rect.h"

namespace meter {

// Unlit before lit, zone by zone: green (segments 0-9), yellow (10-16), red (17-19).
inline constexpr COLORREF kSegmentColours[6] = {
    RGB(0, 96, 0),  RGB(0, 255, 0),    // green
    RGB(96, 96, 0), RGB(255, 255, 0),  // yellow
    RGB(96, 0, 0),  RGB(255, 0, 0),    // red
};
inline constexpr COLORREF kLampSound = RGB(96, 0, 0);   // dim while sound is present
inline constexpr COLORREF kLampQuiet = RGB(255, 0, 0);  // bright while quiet
inline constexpr int kLampInset = 3;                    // [px]

constexpr int SegmentZone(int i) {
    return i < 10 ? 0 : (i < 17 ? 1 : 2);
}

// Lit below the bar, and at the hold marker (a hold of 0 or 20+ shows none).
constexpr bool SegmentLit(int i, int count, int hold) {
    return i < count || (hold > 0 && i == hold);
}

constexpr COLORREF SegmentColour(int i, int count, int hold) {
    return kSegmentColours[(SegmentLit(i, count, hold) ? 1 : 0) + 2 * SegmentZone(i)];
}

// Segment i of a frame: the middle three fifths of its height, one thirtieth of its
// width in, repeating every twenty-first of the width, 3.5 % of the width wide [px].
constexpr CRect SegmentRect(const RECT& frame, int i) {
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    const int left = frame.left + w / 30 + (i * w) / 21;
    return CRect(left, frame.top + (2 * h) / 10, left + (7 * w) / 200, frame.bottom - (2 * h) / 10);
}

// The lit segments of a meter, one bit each (segment i in bit i).
constexpr std::uint32_t LitMask(int count, int hold) {
    std::uint32_t mask = 0;
    for (int i = 0; i < kSegments; ++i) {
        if (SegmentLit(i, count, hold)) mask |= std::uint32_t{1} << i;
    }
    return mask;
}

// What the two meters and the lamp show; two equal faces paint the same pixels.
struct Face {
    std::uint32_t litL = 0, litR = 0;
    bool sound = false;
    friend constexpr bool operator==(const Face&, const Face&) = default;
};

// The face painted for the dialog's values: the noise levels without a hold marker in the
// noise display, else the bars with their holds; the lamp shows the sound decision.
constexpr Face ShownFace(bool showNoise, int barL, int holdL, int barR, int holdR, int noiseL,
                         int noiseR) {
    const bool sound = IsSound(noiseL, noiseR);
    if (showNoise) return {LitMask(noiseL, 0), LitMask(noiseR, 0), sound};
    return {LitMask(barL, holdL), LitMask(barR, holdR), sound};
}

// The colours an idle meter and the lamp during sound show: the unlit segments and the dim
// lamp. Only these can sink into a dark window; the lit ones are bright on dark.
constexpr bool IsDim(COLORREF c) {
    return c == kSegmentColours[0] || c == kSegmentColours[2] || c == kSegmentColours[4] ||
           c == kLampSound;
}

// Relative luminance of an sRGB colour, 0 (black) to 1 (white), as WCAG defines it.
inline double RelativeLuminance(COLORREF c) {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double s = v / 255.0;
            t[static_cast<std::size_t>(v)] =
                s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return 0.2126 * linear[GetRValue(c)] + 0.7152 * linear[GetGValue(c)] +
           0.0722 * linear[GetBValue(c)];
}

// WCAG contrast ratio of two colours, 1 (the same) to 21 (black on white).
inline double Contrast(COLORREF a, COLORREF b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The least contrast a shape needs against its background to be seen (WCAG's for graphics).
inline constexpr double kMinContrast = 3.0;

// The lamp's painted area: its frame moved `inset` pixels inwards on every side.
constexpr CRect LampRect(const RECT& frame, int inset = kLampInset) {
    return CRect(frame.left + inset, frame.top + inset, frame.right - inset, frame.bottom - inset);
}

// On a scaled screen (`ratio` device pixels a window pixel) the meters are laid out in device
// pixels: the formulas above applied to the frame's device rectangle, so that every segment
// is as wide as the next and the gaps differ by one device pixel at most, at any ratio. At a
// ratio of 1 every rectangle is the one above.

// A rectangle of window pixels in device pixels: each edge scaled and rounded.
inline CRect ToDevice(const RECT& r, double ratio) {
    const auto at = [ratio](LONG v) { return static_cast<LONG>(std::lround(v * ratio)); };
    return CRect(at(r.left), at(r.top), at(r.right), at(r.bottom));
}

// The window pixels that a rectangle of device pixels touches.
inline CRect Covering(const RECT& device, double ratio) {
    return CRect(static_cast<LONG>(std::floor(device.left / ratio)),
                 static_cast<LONG>(std::floor(device.top / ratio)),
                 static_cast<LONG>(std::ceil(device.right / ratio)),
                 static_cast<LONG>(std::ceil(device.bottom / ratio)));
}

// The lamp's inset and the width of a faint colour's frame, scaled and rounded.
inline int LampInset(double ratio) {
    return static_cast<int>(std::lround(kLampInset * ratio));
}
inline int LineWidth(double ratio) {
    return std::max(1, static_cast<int>(std::lround(ratio)));
}

}  // namespace meter
