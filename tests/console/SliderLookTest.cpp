// SPDX-License-Identifier: GPL-3.0-or-later
// The two sliders as the window shows them: alike while neither has the focus, whatever
// the style had cached when they were first painted; the one given the focus by keyboard
// looks so, and only it.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmapCache>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <string>

#include "platform/winsys/WinApp.h"
#include "tests/console/RecorderFixture.h"

namespace {

CWinApp g_app;

// Where two images first differ, as "x,y: #rrggbb vs #rrggbb"; "" when they are the same.
std::string Difference(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return std::to_string(x) + "," + std::to_string(y) + ": " +
                       QColor(a.pixel(x, y)).name().toStdString() + " vs " +
                       QColor(b.pixel(x, y)).name().toStdString();
            }
        }
    }
    return "";
}

class SliderLookTest : public RecorderFixture {
protected:
    QWidget* Control(UINT id) { return dlg_->GetDlgItem(static_cast<int>(id))->GetWidget(); }

    // Shows the window with nothing in the style's pixmap cache, as at the program's start.
    void ShowCold() {
        QPixmapCache::clear();
        dlg_->GetWidget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_->GetWidget()));
    }

    // The window's pixels where a slider is, as the window's own repaints left them.
    QImage Shown(UINT id) {
        QApplication::processEvents();
        QWidget* w = dlg_->GetWidget();
        const QImage window =
            w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return window.copy(Control(id)->geometry());
    }
};

TEST_F(SliderLookTest, AlikeWithTheFocusInTheFileBox) {
    ShowCold();
    ASSERT_EQ(QApplication::focusWidget(), Control(IDC_FILE));
    // Both at 10, the same size: nothing tells them apart.
    EXPECT_EQ(Difference(Shown(IDC_NOISE), Shown(IDC_GAP)), "");
}

TEST_F(SliderLookTest, OnlyTheSliderTabbedToLooksFocused) {
    ShowCold();
    const QImage unfocused = Shown(IDC_GAP);
    QWidget* noise = Control(IDC_NOISE);
    for (int i = 0; i < 20 && QApplication::focusWidget() != noise; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), noise);
    EXPECT_NE(Difference(Shown(IDC_NOISE), unfocused), "");
    EXPECT_EQ(Difference(Shown(IDC_GAP), unfocused), "");
    // Back in the file box, the noise slider looks as the other one again.
    Control(IDC_FILE)->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(Difference(Shown(IDC_NOISE), unfocused), "");
}

}  // namespace
