// SPDX-License-Identifier: GPL-3.0-or-later
// The edit box's cursor follows the desktop's blink settings, read where GTK reads them:
// it rests shown after the blink timeout and blinks again after input; with blinking off
// it never blinks.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <optional>

#include "platform/winsys/Dialog.h"
#include "platform/winsys/qt/CursorBlink.h"
#include "tests/winsys/TestApp.h"

namespace {

// A private desktop configuration: XDG_CONFIG_HOME and XDG_CONFIG_DIRS inside a temporary
// folder, each with the settings.ini given (none for an empty text).
class DesktopConfig {
public:
    DesktopConfig(const QString& user, const QString& system = {}) {
        Write(dir_.path() + "/home", user);
        Write(dir_.path() + "/xdg", system);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + "/home"));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir_.path() + "/xdg"));
    }

private:
    static void Write(const QString& root, const QString& text) {
        QDir().mkpath(root + "/gtk-3.0");
        if (text.isEmpty()) return;
        QFile f(root + "/gtk-3.0/settings.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QTemporaryDir dir_;
};

TEST(CursorBlinkSettingsTest, ReadAsGtkReadsThem) {
    struct Case {
        const char* name;
        const char* user;
        const char* system;
        bool blink;
        qint64 timeoutMs;
    };
    const Case cases[] = {
        {"nothing set: GTK's defaults", "", "", true, 10000},
        {"the user's timeout", "[Settings]\ngtk-cursor-blink-timeout=3\n", "", true, 3000},
        {"blinking off", "[Settings]\ngtk-cursor-blink=false\n", "", false, 10000},
        {"blinking off as 0", "[Settings]\ngtk-cursor-blink = 0\n", "", false, 10000},
        {"the system's, with no user file", "", "[Settings]\ngtk-cursor-blink-timeout=4\n", true,
         4000},
        {"the user's file overrides the system's",
         "[Settings]\ngtk-cursor-blink=true\ngtk-cursor-blink-timeout=2\n",
         "[Settings]\ngtk-cursor-blink=false\ngtk-cursor-blink-timeout=7\n", true, 2000},
        {"other sections, comments and bad values are not read",
         "[Other]\ngtk-cursor-blink=false\n[Settings]\n#gtk-cursor-blink-timeout=1\n"
         "gtk-cursor-blink-timeout=soon\ngtk-cursor-blink-timeout=0\n",
         "", true, 10000},
        {"GTK's largest timeout never rests", "[Settings]\ngtk-cursor-blink-timeout=2147483647\n",
         "", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopConfig config(c.user, c.system);
        const CursorBlink blink = DesktopCursorBlink();
        EXPECT_EQ(blink.blink, c.blink);
        EXPECT_EQ(blink.timeoutMs, c.timeoutMs);
    }
}

QImage OnScreen(QWidget* w) {
    return w->screen()->grabWindow(w->winId()).toImage();
}

// The test template's dialog, its edit box focused, under a desktop configuration; the
// blink is every 50 ms for the test's sake.
class BlinkTest : public ::testing::Test {
protected:
    void Open(const QString& settings) {
        TestApp();
        hints_ = QGuiApplication::styleHints();
        flashTime_ = hints_->cursorFlashTime();
        config_.emplace(settings);
        hints_->setCursorFlashTime(100);
        ASSERT_TRUE(dlg_.Create(IDD_TEST));
        edit_ = qobject_cast<QLineEdit*>(dlg_.GetDlgItem(IDC_T_EDIT)->GetWidget());
        ASSERT_NE(edit_, nullptr);
        window_ = dlg_.GetWidget();
        window_->show();
        window_->activateWindow();
        edit_->setText("Side B 07.wav");
        unfocused_ = Shown();
        edit_->setFocus();
        ASSERT_TRUE(RunUntil([&] { return edit_->hasFocus(); }));
    }
    void TearDown() override {
        if (hints_) hints_->setCursorFlashTime(flashTime_);
    }

    // What the screen shows of the box once every repaint asked for is done.
    QImage Shown() {
        QCoreApplication::sendPostedEvents();
        const QRect r(edit_->mapTo(window_, QPoint()), edit_->size());
        return OnScreen(window_).copy(r).convertToFormat(QImage::Format_RGB32);
    }
    // True if the box changes on screen within ms.
    bool ChangesWithin(int ms) {
        const QImage before = Shown();
        return PumpUntil([&] { return Shown() != before; }, ms);
    }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(edit_, &press);
    }
    void Click() {
        const QPointF at(edit_->width() - 3, edit_->height() / 2);  // past the text's end
        QMouseEvent press(QEvent::MouseButtonPress, at, edit_->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, edit_->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit_, &press);
        QCoreApplication::sendEvent(edit_, &release);
    }

    QStyleHints* hints_ = nullptr;
    int flashTime_ = 0;
    std::optional<DesktopConfig> config_;
    CDialog dlg_{IDD_TEST};
    QLineEdit* edit_ = nullptr;
    QWidget* window_ = nullptr;
    QImage unfocused_;
};

// After each input the cursor is shown and blinks; two seconds after the last input (the
// timeout set) it rests shown, and stays so. Two rather than GTK's least, one, so that the
// four blinks looked for fit before the rest even when a busy machine holds this process
// back for a second.
TEST_F(BlinkTest, RestsShownAfterTheTimeoutAndBlinksAgainAfterInput) {
    constexpr qint64 kTimeoutMs = 2000;
    Open("[Settings]\ngtk-cursor-blink-timeout=2\n");
    const std::pair<const char*, std::function<void()>> inputs[] = {
        {"focus", [] {}},
        {"key", [&] { Key(Qt::Key_End); }},
        {"click", [&] { Click(); }},
        {"focus change",
         [&] {
             edit_->clearFocus();
             edit_->setFocus();
         }},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        QElapsedTimer sinceInput;
        sinceInput.start();
        input();
        const QImage shown = Shown();
        EXPECT_NE(shown, unfocused_);
        int blinks = 0;
        while (blinks < 4 && ChangesWithin(500)) ++blinks;
        EXPECT_EQ(blinks, 4) << "it blinks";
        // Past the timeout, counted from the input.
        PumpUntil([] { return false; },
                  int(std::max<qint64>(100, kTimeoutMs + 100 - sinceInput.elapsed())));
        EXPECT_EQ(Shown(), shown) << "it rests with the cursor shown";
        EXPECT_FALSE(ChangesWithin(400)) << "and stays so";
    }
}

TEST_F(BlinkTest, DesktopWithBlinkingOffGetsNone) {
    Open("[Settings]\ngtk-cursor-blink=false\n");
    for (const auto& [name, input] : {std::pair<const char*, std::function<void()>>{"focus", [] {}},
                                      {"key", [&] { Key(Qt::Key_End); }}}) {
        SCOPED_TRACE(name);
        input();
        EXPECT_NE(Shown(), unfocused_) << "the cursor is shown";
        EXPECT_FALSE(ChangesWithin(500)) << "and never blinks";
    }
}

}  // namespace
