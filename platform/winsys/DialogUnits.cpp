// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "platform/winsys/qt/DesktopTheme.h"

double DialogUnits::TextStandardPoints(const QString& desktop) {
    // XDG_CURRENT_DESKTOP is a colon-separated list, "ubuntu:GNOME" and the like.
    const QStringList names = desktop.split(u':', Qt::SkipEmptyParts);
    const bool gnome = std::any_of(names.begin(), names.end(), [](const QString& n) {
        return n.compare(u"GNOME", Qt::CaseInsensitive) == 0;
    });
    return gnome ? 11.0 : 10.0;
}

double DialogUnits::TextScale(double themePoints, const QString& desktop) {
    if (!(themePoints > 0)) return 1.0;
    // Never smaller: Qt's own fallback (9 pt, when no desktop sets a font) and a smaller
    // choice keep the window as it was drawn.
    return std::max(1.0, themePoints / TextStandardPoints(desktop));
}

double DialogUnits::DesktopTextScale() {
    const QFont* font = desktop_theme::SystemFont();
    if (!font) return 1.0;
    // A theme font given in pixels is taken at 96 dpi, as the template's own size is.
    const double points =
        font->pointSizeF() > 0 ? font->pointSizeF() : font->pixelSize() * 72.0 / 96.0;
    return TextScale(points, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

QFont DialogUnits::TemplateFont(LPCTSTR faceName, int pointSize) {
    return TemplateFont(faceName, pointSize, DesktopTextScale());
}

QFont DialogUnits::TemplateFont(LPCTSTR faceName, int pointSize, double scale) {
    QFont font;
    QStringList families;
    if (faceName && *faceName) families << QString::fromUtf8(faceName);
    families << QStringLiteral("IPAPGothic") << QStringLiteral("sans-serif");
    font.setFamilies(families);
    // 9 pt -> 12 px at the standard size, 18 px at one and a half times it.
    const int pixels = MulDiv(pointSize, 96, 72);
    font.setPixelSize(scale > 1.0 ? static_cast<int>(std::lround(pixels * scale)) : pixels);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

DialogUnits DialogUnits::FromFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    return DialogUnits((width / 26 + 1) / 2, metrics.height());
}
