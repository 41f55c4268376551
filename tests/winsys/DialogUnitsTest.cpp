// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog units: the rounding of the conversion, the base units of the template font and
// the desktop's text scale it is drawn at.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/winsys/DialogUnits.h"
#include "tests/winsys/TestApp.h"

namespace {

struct MulDivCase {
    int a, b, c, expected;
};

void PrintTo(const MulDivCase& c, std::ostream* os) {
    *os << c.a << " * " << c.b << " / " << c.c << " = " << c.expected;
}

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalfAwayFromZero) {
    const MulDivCase& m = GetParam();
    EXPECT_EQ(DialogUnits::MulDiv(m.a, m.b, m.c), m.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
                         ::testing::Values(MulDivCase{16, 7, 4, 28},
                                           MulDivCase{1, 7, 4, 2},   // 1.75
                                           MulDivCase{2, 5, 4, 3},   // 2.5
                                           MulDivCase{3, 13, 8, 5},  // 4.875
                                           MulDivCase{5, 13, 8, 8},  // 8.125
                                           MulDivCase{-2, 5, 4, -3}, MulDivCase{0, 7, 4, 0},
                                           MulDivCase{9, 96, 72, 12},  // 9 pt at 96 dpi
                                           MulDivCase{1, 1, 0, -1}));

TEST(DialogUnitsTest, ConvertsPositionAndSizeSeparately) {
    const DialogUnits units(7, 13);
    EXPECT_EQ(units.Rect(16, 22, 170, 14), QRect(28, 36, 298, 23));
    EXPECT_EQ(units.X(260), 455);
    EXPECT_EQ(units.Y(243), 395);
}

struct ScaleCase {
    double points;  // the theme's font; 0: no font from the theme
    const char* desktop;
    double scale;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.points << " pt on " << (*c.desktop ? c.desktop : "any desktop") << ": scale "
        << c.scale;
}

class TextScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(TextScaleTest, ThemeFontAgainstTheDesktopsStandard) {
    EXPECT_DOUBLE_EQ(DialogUnits::TextScale(GetParam().points, GetParam().desktop),
                     GetParam().scale);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, TextScaleTest,
    testing::Values(ScaleCase{10, "", 1.0},                // GTK's own "Sans 10", KDE's 10
                    ScaleCase{15, "", 1.5},                // one and a half times it
                    ScaleCase{15, "KDE", 1.5},             //
                    ScaleCase{11, "GNOME", 1.0},           // GNOME's standard
                    ScaleCase{16.5, "ubuntu:GNOME", 1.5},  // GNOME in a list
                    ScaleCase{11, "GNOME-Classic:GNOME", 1.0}, ScaleCase{12, "XFCE", 1.2},  //
                    ScaleCase{9, "", 1.0},  // Qt's fallback when nothing is set
                    ScaleCase{8, "", 1.0},  // smaller: never below the layout
                    ScaleCase{0, "", 1.0}, ScaleCase{-1, "GNOME", 1.0}));

TEST(DialogUnitsTest, TemplateFontIsTwelvePixelsOfAJapaneseGothic) {
    TestApp();
    const QFont font = DialogUnits::TemplateFont("ＭＳ Ｐゴシック", 9);
    const QFontInfo info(font);
    EXPECT_EQ(info.pixelSize(), 12);
    EXPECT_EQ(info.family(), "IPAPGothic");
    // The average letter of a 12 px proportional gothic is about half an em wide.
    const DialogUnits units = DialogUnits::FromFont(font);
    EXPECT_GE(units.BaseX(), 5);
    EXPECT_LE(units.BaseX(), 8);
    EXPECT_GE(units.BaseY(), 12);
    EXPECT_LE(units.BaseY(), 16);
    // Scaled by the desktop's text size: 18 px at one and a half times the standard.
    EXPECT_EQ(QFontInfo(DialogUnits::TemplateFont("ＭＳ Ｐゴシック", 9, 1.5)).pixelSize(), 18);
    EXPECT_EQ(QFontInfo(DialogUnits::TemplateFont("ＭＳ Ｐゴシック", 9, 1.0)).pixelSize(), 12);
}

}  // namespace
