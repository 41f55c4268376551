// SPDX-License-Identifier: GPL-3.0-or-later
// The real templates 100 and 102: every control of the table where its dialog units put it,
// of its kind, with its caption, in tab order, reachable by the mouse, and legible.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>
#include <vector>

#include "platform/winsys/Dialog.h"
#include "platform/winsys/qt/GroupBoxWidget.h"
#include "res/Resource.h"
#include "tests/winsys/TestApp.h"

namespace {

// Push and Default are both push buttons, told apart by the default flag. Label and Icon are both
// QLabels, told apart by whether they hold text or a pixmap.
enum Kind { Edit, Push, Default, Radio, Check, Slider, GroupBox, Label, Frame, Icon };

// Position and size are in dialog units, turned into pixels by PxX and PxY. An id of -1 is shared
// by several controls, so it cannot be used to look one up.
struct Expected {
    int id;
    Kind kind;
    const char* caption;
    int x, y, cx, cy;
};

// As the recorder's table gives them, in tab order.
const std::vector<Expected> kRecorder = {
    {1001, Edit, "", 16, 22, 170, 14},
    {1002, Push, "SELECT", 194, 22, 50, 14},
    {1003, Radio, "8k", 22, 64, 24, 10},
    {1004, Radio, "11k", 71, 64, 28, 10},
    {1005, Radio, "22k", 22, 82, 28, 10},
    {1006, Radio, "44k", 71, 82, 28, 10},
    {1007, Radio, "モノラル", 142, 63, 41, 10},
    {1008, Radio, "ステレオ", 200, 63, 43, 10},
    {1009, Radio, "8Bits", 145, 97, 33, 10},
    {1010, Radio, "16Bits", 198, 97, 37, 10},
    {1025, Check, "最初の無音部分を削除", 17, 119, 90, 10},
    {1011, Check, "自動でトラックを分割", 17, 136, 81, 10},
    {1012, Slider, "", 35, 152, 82, 23},
    {1013, Slider, "", 36, 182, 82, 23},
    {1026, Check, "ノイズレベルの表示", 141, 189, 78, 10},
    {1, Default, "RECORD", 16, 222, 50, 14},
    {1028, Push, "NEXT FILE", 75, 222, 50, 14},
    {1000, Push, "STOP", 134, 222, 50, 14},
    {2, Push, "EXIT", 193, 222, 50, 14},
    {-1, GroupBox, "File", 7, 7, 246, 40},
    {-1, GroupBox, "Speed Hz", 7, 50, 115, 50},
    {-1, GroupBox, "Channel", 133, 50, 120, 30},
    {-1, GroupBox, "Bits", 133, 85, 120, 30},
    {-1, GroupBox, "Option", 7, 105, 115, 105},
    {-1, GroupBox, "Level", 133, 120, 120, 90},
    {-1, Label, "L", 141, 139, 8, 8},
    {-1, Label, "R", 141, 164, 8, 8},
    {1023, Frame, "", 156, 135, 90, 16},
    {1024, Frame, "", 156, 160, 90, 16},
    {-1, Label, "曲間", 12, 162, 16, 8},
    {-1, Label, "ノイズ", 12, 191, 20, 8},
    {1027, Frame, "", 225, 189, 8, 8},
};

// The icon's 20 x 20 units are not checked as a size: the geometry test takes only its position
// from here and expects 32 x 32 pixels.
const std::vector<Expected> kAbout = {
    {-1, Icon, "", 11, 17, 20, 20},
    {-1, Label, "Tuvlan Version 1.0", 40, 10, 119, 8},
    {-1, Label, "Copyright (C) 2026", 40, 25, 119, 8},
    {1, Default, "OK", 178, 7, 50, 14},
};

// Tells the kind from the widget's class and state, not from window styles, so it checks what the
// user really gets.
bool IsKind(QWidget* w, Kind kind) {
    switch (kind) {
        case Edit:
            return qobject_cast<QLineEdit*>(w);
        case Push:
            return qobject_cast<QPushButton*>(w) && !static_cast<QPushButton*>(w)->isDefault();
        case Default:
            return qobject_cast<QPushButton*>(w) && static_cast<QPushButton*>(w)->isDefault();
        case Radio:
            return qobject_cast<QRadioButton*>(w);
        case Check:
            return qobject_cast<QCheckBox*>(w);
        case Slider:
            return qobject_cast<QSlider*>(w);
        case GroupBox:
            return dynamic_cast<GroupBoxWidget*>(w);
        case Label:
            return qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->text().isEmpty();
        case Frame:
            // QLabel derives from QFrame, so without the second test every label and icon would
            // pass as a frame.
            return qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w);
        case Icon:
            return qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->pixmap().isNull();
    }
    return false;
}

// A radio group is reached by Tab at its checked button; with nothing exchanged here none is
// checked, so at the button that starts the group.
bool IsTabStop(Kind kind, const CWnd* c) {
    // Depends on the style as well as the kind: the radio buttons that follow the first of a group
    // are no tab stops.
    if (kind == Radio) return (c->GetStyle() & WS_GROUP) != 0;
    return kind == Edit || kind == Push || kind == Default || kind == Check || kind == Slider;
}

// Base units worked out here from the dialog's font: the average width of the letters and
// the font's height, independently of the layer's own arithmetic.
int PxX(const QFont& font, int du) {
    // Integer division throughout. If the 52 letters are 312 pixels wide, 312 / 26 = 12 and (12 +
    // 1) / 2 = 6, the average width rounded to the nearest pixel.
    const int avg = (QFontMetrics(font).horizontalAdvance(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
                         26 +
                     1) /
                    2;
    // With avg = 6, 7 units are 10.5 pixels: (7 * 6 * 2 + 4) / 8 = 11, so halves round up.
    return (du * avg * 2 + 4) / 8;  // du * avg / 4, rounded
}
int PxY(const QFont& font, int du) {
    const int h = QFontMetrics(font).height();
    // With h = 12, 7 units are 10.5 pixels: (7 * 12 * 2 + 8) / 16 = 11, rounded the same way as
    // across.
    return (du * h * 2 + 8) / 16;  // du * h / 8, rounded
}

// items points to one of the tables above rather than copying it. They have static storage, so the
// pointer holds for the whole run.
struct Case {
    UINT id;
    const std::vector<Expected>* items;
    const char* caption;
    int cx, cy;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "template " << c.id << ", " << c.cx << " x " << c.cy << " units";
}

class TemplateTest : public ::testing::TestWithParam<Case> {
protected:
    // The expected pixels are worked out from the font the dialog really got, so it is read only
    // after Create has succeeded.
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dlg.Create(GetParam().id));
        font = dlg.GetWidget()->font();
    }
    // Walks the siblings from the first child on. The tests match this order to the table by
    // index, so a control created out of place fails even if its own position is right.
    std::vector<CWnd*> Controls() const {
        std::vector<CWnd*> all;
        for (CWnd* c = dlg.GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) all.push_back(c);
        return all;
    }
    // Built with 0 because the fixture exists before SetUp picks the template. The real id goes to
    // Create.
    CDialog dlg{0};
    QFont font;
};

TEST_P(TemplateTest, DialogFrameFollowsTheTemplate) {
    const Case& c = GetParam();
    QWidget* w = dlg.GetWidget();
    // QFontInfo tells which font was actually matched, not which was asked for, so this fails on a
    // machine without IPAPGothic. The pixel checks build on that font's metrics.
    EXPECT_EQ(QFontInfo(font).family(), "IPAPGothic");
    EXPECT_EQ(QFontInfo(font).pixelSize(), 12);
    EXPECT_EQ(w->size(), QSize(PxX(font, c.cx), PxY(font, c.cy)));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_NE(dlg.GetSystemMenu(FALSE), nullptr);
}

TEST_P(TemplateTest, EveryControlAtItsDialogUnits) {
    const std::vector<Expected>& items = *GetParam().items;
    const std::vector<CWnd*> controls = Controls();
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(controls.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Expected& e = items[i];
        SCOPED_TRACE(testing::Message() << "item " << i << " id " << e.id << " " << e.caption);
        CWnd* c = controls[i];
        QWidget* w = c->GetWidget();
        EXPECT_EQ(c->GetDlgCtrlID(), e.id);
        EXPECT_TRUE(IsKind(w, e.kind));
        CString text;
        c->GetWindowText(text);
        EXPECT_EQ(text, e.caption);
        // Position and size are rounded separately, not the right and bottom edges. With avg = 6,
        // x = 7 and cx = 115 give 11 + 173 = 184, while converting the right edge, 122, would give
        // 183.
        const QRect expected(PxX(font, e.x), PxY(font, e.y), PxX(font, e.cx), PxY(font, e.cy));
        if (e.kind == Icon) {
            // An icon static takes the icon's own size.
            EXPECT_EQ(w->geometry(), QRect(expected.topLeft(), QSize(32, 32)));
        } else {
            EXPECT_EQ(w->geometry(), expected);
        }
        // The window rectangle, taken back into the dialog's client area, is the same place.
        CRect r;
        c->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        EXPECT_EQ(QRect(r.left, r.top, r.Width(), r.Height()), w->geometry());
        // Checked both ways: a tab stop must have exactly StrongFocus, and a control that is none
        // must not have it.
        EXPECT_EQ(w->focusPolicy() == Qt::StrongFocus, IsTabStop(e.kind, c));
        EXPECT_TRUE(w->isVisibleTo(dlg.GetWidget()));
        // The statics with id -1 cannot be told apart by id, so they are checked by their place in
        // the list alone.
        if (e.id > 0) {
            EXPECT_EQ(dlg.GetDlgItem(e.id), c);
        }
    }
}

TEST_P(TemplateTest, TabOrderIsTemplateOrder) {
    std::vector<QWidget*> expected;
    for (CWnd* c : Controls()) {
        // A group's first radio button counts even without WS_TABSTOP, since that is where Tab
        // enters the group.
        const bool groupStart =
            qobject_cast<QRadioButton*>(c->GetWidget()) && (c->GetStyle() & WS_GROUP);
        if (c->GetStyle() & WS_TABSTOP || groupStart) expected.push_back(c->GetWidget());
    }
    // Guards the calls to front() below.
    ASSERT_FALSE(expected.empty());
    // Qt's focus chain is a ring that also holds widgets Tab never stops at. The walk starts at
    // the first expected control, keeps the enabled ones that accept Tab, and ends when it is back
    // at the start. An extra stop therefore fails the comparison just as a missing one does.
    std::vector<QWidget*> chain{expected.front()};
    for (QWidget* w = expected.front()->nextInFocusChain(); w != expected.front();
         w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus && w->isEnabled()) chain.push_back(w);
    }
    EXPECT_EQ(chain, expected);
}

// The mouse reaches every control that takes input, group boxes never in the way.
TEST_P(TemplateTest, NothingCoversAControl) {
    QWidget* dialog = dlg.GetWidget();
    for (CWnd* c : Controls()) {
        QWidget* w = c->GetWidget();
        // Of the controls that let the mouse through, only group boxes and the frame 1024 are
        // accepted. One that takes input would fail here instead of being skipped.
        if (w->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            EXPECT_TRUE(dynamic_cast<GroupBoxWidget*>(w) || c->GetDlgCtrlID() == 1024);
            continue;
        }
        // Labels and plain frames take no input in these dialogs, so it does not matter what lies
        // over them.
        if (qobject_cast<QLabel*>(w) ||
            (qobject_cast<QFrame*>(w) && !qobject_cast<QLineEdit*>(w))) {
            continue;
        }
        SCOPED_TRACE(c->GetDlgCtrlID());
        // childAt gives the innermost widget at the control's centre. That may be a part inside
        // the control, so a descendant counts as a hit too.
        QWidget* hit = dialog->childAt(w->geometry().center());
        EXPECT_TRUE(hit == w || w->isAncestorOf(hit));
    }
}

TEST_P(TemplateTest, CaptionsFitAndHaveGlyphs) {
    const QFontMetrics metrics(font);
    for (CWnd* c : Controls()) {
        QWidget* w = c->GetWidget();
        CString text;
        c->GetWindowText(text);
        SCOPED_TRACE(text.str());
        // Goes by whole code points, so a character outside the basic plane is looked up once and
        // not as two surrogates.
        for (char32_t ch : QString::fromStdString(text.str()).toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(ch));
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) {
            // The whole caption (with a button's box or frame) in the width, a line in the height.
            EXPECT_LE(w->sizeHint().width(), w->width());
            EXPECT_LE(metrics.height(), w->height());
        }
    }
    const QString path =
        QString(TUVLAN_BINARY_DIR) + "/template" + QString::number(GetParam().id) + ".png";
    // The save is itself a check: the build has to define TUVLAN_BINARY_DIR as a directory that
    // can be written to.
    EXPECT_TRUE(dlg.GetWidget()->grab().toImage().save(path));  // for a look by eye
}

// The last argument names the tests after the template id. GoogleTest needs unique names, so two
// cases cannot share one id.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateTest,
                         ::testing::Values(Case{IDD_TUVLAN_DIALOG, &kRecorder, "Tuvlan", 260, 243},
                                           Case{IDD_ABOUTBOX, &kAbout, "Tuvlanのﾊﾞｰｼﾞｮﾝ情報", 235,
                                                55}),
                         [](const auto& test) { return std::to_string(test.param.id); });

TEST(TemplateStyleTest, RadioGroupsAndTheNotifyBox) {
    TestApp();
    CDialog dlg(IDD_TUVLAN_DIALOG);
    ASSERT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));
    // WS_GROUP marks the first button, and the group runs on to the next control that has it. The
    // bit on IDC_RATE_11K, for instance, would split the rates into two groups that could both
    // have a checked button.
    for (UINT id : {IDC_RATE_8K, IDC_MONO, IDC_BITS_8})
        EXPECT_TRUE(dlg.GetDlgItem(id)->GetStyle() & WS_GROUP);
    for (UINT id : {IDC_RATE_11K, IDC_RATE_22K, IDC_RATE_44K, IDC_STEREO, IDC_BITS_16}) {
        EXPECT_FALSE(dlg.GetDlgItem(id)->GetStyle() & WS_GROUP);
    }
    EXPECT_TRUE(dlg.GetDlgItem(IDC_SHOWNOISE)->GetStyle() & BS_NOTIFY);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FILE)->GetStyle() & ES_AUTOHSCROLL);
    // WS_EX_TRANSPARENT lets clicks through the right meter; WS_EX_APPWINDOW makes the
    // recorder a window of its own rather than a dialog over an owner.
    EXPECT_TRUE(
        dlg.GetDlgItem(IDC_METER_R)->GetWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(
        dlg.GetDlgItem(IDC_METER_L)->GetWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(dlg.GetWidget()->windowType(), Qt::Window);
    CDialog aboutDlg(IDD_ABOUTBOX);
    ASSERT_TRUE(aboutDlg.Create(IDD_ABOUTBOX));
    EXPECT_EQ(aboutDlg.GetWidget()->windowType(), Qt::Dialog);
    for (UINT id : {IDC_GAP, IDC_NOISE}) {
        auto* slider = qobject_cast<QSlider*>(dlg.GetDlgItem(id)->GetWidget());
        EXPECT_EQ(slider->tickPosition(), QSlider::TicksAbove);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    }
    CString about;
    // Needs the string registered under IDS_ABOUTBOX; no dialog has to be open for it.
    EXPECT_TRUE(about.LoadString(IDS_ABOUTBOX));
    EXPECT_EQ(about, "Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

}  // namespace
