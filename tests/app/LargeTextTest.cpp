// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's text size: a platform theme whose font is larger than the desktop's
// standard makes the recorder and the About box larger in proportion, every caption still
// fitting its control; at the standard size (and under Qt's own fallback) nothing changes.
#include <gtest/gtest.h>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/AboutDlg.h"
#include "console/RecorderDlg.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/process/Translate.h"
#include "platform/winsys/DialogUnits.h"
#include "platform/winsys/StaticControl.h"
#include "platform/winsys/qt/GroupBoxWidget.h"
#include "res/Resource.h"
#include "tests/support/GuiTestApp.h"

namespace {

// A platform theme that reports one system font, put in place of Qt's for its lifetime.
class ThemeWithFont : public QPlatformTheme {
public:
    explicit ThemeWithFont(std::optional<QFont> font) : font_(std::move(font)) {
        saved_ = QGuiApplicationPrivate::platform_theme;
        QGuiApplicationPrivate::platform_theme = this;
    }
    ~ThemeWithFont() override { QGuiApplicationPrivate::platform_theme = saved_; }
    const QFont* font(Font type) const override {
        return type == SystemFont && font_ ? &*font_ : nullptr;
    }

private:
    std::optional<QFont> font_;
    QPlatformTheme* saved_ = nullptr;
};

// XDG_CURRENT_DESKTOP for a test's lifetime.
class DesktopName {
public:
    explicit DesktopName(const char* name) {
        if (const char* v = std::getenv("XDG_CURRENT_DESKTOP")) saved_ = v;
        setenv("XDG_CURRENT_DESKTOP", name, 1);
    }
    ~DesktopName() {
        if (saved_) {
            setenv("XDG_CURRENT_DESKTOP", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_CURRENT_DESKTOP");
        }
    }

private:
    std::optional<std::string> saved_;
};

// The room a control gives its caption, and the caption as it shows.
struct Caption {
    QString text;
    QRect room;
    int flags = Qt::AlignLeft | Qt::AlignTop;
};

std::optional<Caption> CaptionOf(QWidget* w) {
    if (auto* g = dynamic_cast<GroupBoxWidget*>(w)) {
        // The caption runs from 8 px in to 8 px before the right edge, on the top line.
        return Caption{StaticControl::ShownText(g->Title(), false),
                       QRect(8, 0, w->width() - 16, w->height()), Qt::TextSingleLine};
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty()) return std::nullopt;
        return Caption{l->text(), l->contentsRect(), Qt::TextWordWrap};
    }
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || b->text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
    return Caption{StaticControl::ShownText(b->text(), false),
                   b->style()->subElementRect(contents, &opt, b), Qt::TextSingleLine};
}

// Each caption that does not fit the room its control gives it.
std::vector<std::string> Clipped(QWidget* window) {
    std::vector<std::string> clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const std::optional<Caption> c = CaptionOf(w);
        if (!c) continue;
        const QFontMetrics fm(w->font());
        const QRect needed = fm.boundingRect(c->room, c->flags, c->text);
        if (needed.width() > c->room.width() || needed.height() > c->room.height()) {
            clipped.push_back(c->text.toStdString() + ": " + std::to_string(needed.width()) + "x" +
                              std::to_string(needed.height()) + " in " +
                              std::to_string(c->room.width()) + "x" +
                              std::to_string(c->room.height()));
        }
    }
    return clipped;
}

struct WindowCase {
    const char* name;
    const char* locale;
    double points;  // the theme's font, in a desktop whose standard is 10 pt
    double scale;   // what the window's size should be against the standard one
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.locale << ", " << c.points << " pt: scale " << c.scale;
}

class LargeTextWindowTest : public testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        GuiTestApp();
        source_ = std::make_shared<ScriptedCaptureSource>();
        SetCaptureSourceFactory([s = source_] { return s; });
        ASSERT_TRUE(AfxSetLanguage(GetParam().locale));
    }
    void TearDown() override {
        SetCaptureSourceFactory({});
        AfxSetLanguage("C");
    }

    // The window's size beside its template's standard size, and what it clips.
    void CheckWindow(CDialog& dlg, QSize standard, const char* what) {
        const QSize size = dlg.GetWidget()->size();
        if (GetParam().scale == 1.0) {
            EXPECT_EQ(size, standard) << what;
        } else {
            // Base units are whole pixels (7 x 13 at 12 px, 11 x 20 at 18 px), so the
            // proportion holds to their rounding.
            EXPECT_NEAR(size.width() / double(standard.width()), GetParam().scale, 0.1) << what;
            EXPECT_NEAR(size.height() / double(standard.height()), GetParam().scale, 0.1) << what;
        }
        EXPECT_EQ(Clipped(dlg.GetWidget()), std::vector<std::string>()) << what;
    }

    std::shared_ptr<ScriptedCaptureSource> source_;
};

TEST_P(LargeTextWindowTest, WindowsFollowTheDesktopsTextSize) {
    DesktopName desktop("");
    std::optional<QFont> font;
    if (GetParam().points > 0) font = QFont(QStringLiteral("Sans"), 1);
    if (font) font->setPointSizeF(GetParam().points);
    ThemeWithFont theme(font);

    CRecorderDlg recorder;
    ASSERT_TRUE(recorder.Create(IDD_TUVLAN_DIALOG));
    CheckWindow(recorder, QSize(455, 395), "the recorder");
    recorder.DestroyWindow();

    CAboutDlg about;
    ASSERT_TRUE(about.Create(IDD_ABOUTBOX));
    CheckWindow(about, QSize(411, 89), "the About box");
    about.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Fonts, LargeTextWindowTest,
                         testing::Values(WindowCase{"NoThemeFontEnglish", "en_US.UTF-8", 0, 1.0},
                                         WindowCase{"StandardEnglish", "en_US.UTF-8", 10, 1.0},
                                         WindowCase{"StandardJapanese", "ja_JP.UTF-8", 10, 1.0},
                                         WindowCase{"QtsFallbackJapanese", "ja_JP.UTF-8", 9, 1.0},
                                         WindowCase{"OneAndAHalfEnglish", "en_US.UTF-8", 15, 1.5},
                                         WindowCase{"OneAndAHalfJapanese", "ja_JP.UTF-8", 15, 1.5},
                                         WindowCase{"DoubleEnglish", "en_US.UTF-8", 20, 2.0}),
                         [](const testing::TestParamInfo<WindowCase>& row) {
                             return row.param.name;
                         });

}  // namespace
