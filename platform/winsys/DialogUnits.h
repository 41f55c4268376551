// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog units to pixels. A horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its height, so a layout scales with its font.
#pragma once

#include <QFont>
#include <QRect>

#include "platform/winsys/WinTypes.h"

class DialogUnits {
public:
    // Base units [px]: the rounded average width of "A"-"Z" and "a"-"z", and the height.
    constexpr DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

    // The font of a template: the face named, then a Japanese proportional gothic, then the
    // desktop's sans-serif; pointSize at 96 dpi, so the size never depends on the screen,
    // times the desktop's text scale (DesktopTextScale), so the layout follows the desktop's
    // text size.
    static QFont TemplateFont(LPCTSTR faceName, int pointSize);
    static QFont TemplateFont(LPCTSTR faceName, int pointSize, double scale);

    // How much larger than the desktop's standard size its text is set: the platform
    // theme's font against TextStandardPoints, never below 1. A screen's DPI (Xft.dpi,
    // QT_FONT_DPI) already scales the whole window through Qt's device pixel ratio, so only
    // the chosen font size counts here.
    static double DesktopTextScale();
    // The same from its parts: the theme's font in points (<= 0: none) and the desktop's
    // name as XDG_CURRENT_DESKTOP gives it.
    static double TextScale(double themePoints, const QString& desktop);
    // The size a desktop ships its text at [pt]: GNOME 11 ("Cantarell 11", "Adwaita Sans
    // 11"); elsewhere 10, GTK's own "Sans 10" and KDE's, Xfce's and MATE's default.
    static double TextStandardPoints(const QString& desktop);
    static DialogUnits FromFont(const QFont& font);

    constexpr int BaseX() const { return baseX_; }
    constexpr int BaseY() const { return baseY_; }
    constexpr int X(int du) const { return MulDiv(du, baseX_, 4); }
    constexpr int Y(int du) const { return MulDiv(du, baseY_, 8); }
    // Position and size are each converted on their own, as dialogs always were.
    QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

    // a * b / c rounded half away from zero, in 64 bits.
    static constexpr int MulDiv(int a, int b, int c) {
        if (c == 0) return -1;
        const long long p = static_cast<long long>(a) * b;
        const long long ap = p < 0 ? -p : p;
        const long long ac = c < 0 ? -static_cast<long long>(c) : c;
        const long long magnitude = (ap + ac / 2) / ac;
        return static_cast<int>((p < 0) != (c < 0) ? -magnitude : magnitude);
    }

private:
    int baseX_;
    int baseY_;
};
