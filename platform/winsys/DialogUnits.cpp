#include "platform/winsys/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

QFont DialogUnits::TemplateFont(LPCTSTR faceName, int pointSize) {
    QFont font;
    QStringList families;
    if (faceName && *faceName) families << QString::fromUtf8(faceName);
    families << QStringLiteral("IPAPGothic") << QStringLiteral("sans-serif");
    font.setFamilies(families);
    font.setPixelSize(MulDiv(pointSize, 96, 72));  // 9 pt -> 12 px
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

DialogUnits DialogUnits::FromFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    return DialogUnits((width / 26 + 1) / 2, metrics.height());
}
