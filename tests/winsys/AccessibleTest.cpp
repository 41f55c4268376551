// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technologies get of a dialog from a template, through Qt's accessibility
// interfaces (what the AT-SPI bridge reads): the controls in template order, a name for
// every control that takes input, radio buttons as radio buttons, group boxes as named
// groupings, frames that carry a level, and the keyboard in radio groups.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <vector>

#include "platform/winsys/Dialog.h"
#include "platform/winsys/qt/Accessible.h"
#include "platform/winsys/qt/GroupBoxWidget.h"
#include "res/Resource.h"
#include "tests/support/AccessibilityEvents.h"
#include "tests/winsys/TestApp.h"

namespace {

QAccessibleInterface* Iface(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

class AccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));
    }
    void TearDown() override { dlg.DestroyWindow(); }

    QWidget* Item(UINT id) const { return dlg.GetDlgItem(static_cast<int>(id))->GetWidget(); }
    QAccessibleInterface* Dialog() const { return Iface(dlg.GetWidget()); }
    std::vector<QWidget*> TemplateOrder() const {
        std::vector<QWidget*> all;
        for (CWnd* c = dlg.GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
            all.push_back(c->GetWidget());
        }
        return all;
    }
    void SetCheck(UINT id) {
        dlg.SendDlgItemMessage(static_cast<int>(id), BM_SETCHECK, BST_CHECKED);
    }
    bool IsChecked(UINT id) const { return qobject_cast<QAbstractButton*>(Item(id))->isChecked(); }
    // Shown and active, so that the keyboard reaches it.
    void Activate() {
        dlg.GetWidget()->show();
        dlg.GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetWidget()));
    }

    CDialog dlg{0};
};

TEST_F(AccessibleTest, ChildrenComeInTemplateOrder) {
    // A hidden window of the dialog's own, as a recording makes one, is no part of it.
    CWnd helper;
    ASSERT_TRUE(helper.Create(nullptr, "", WS_CHILD, CRect(0, 0, 0, 0), &dlg, 0));

    QAccessibleInterface* dialog = Dialog();
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    const std::vector<QWidget*> order = TemplateOrder();
    ASSERT_EQ(order.size(), 32u);
    ASSERT_EQ(dialog->childCount(), 32);
    for (int i = 0; i < dialog->childCount(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* child = dialog->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->object(), order[static_cast<size_t>(i)]);
        EXPECT_EQ(dialog->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), dialog);
    }
    EXPECT_EQ(dialog->child(32), nullptr);
    helper.DestroyWindow();
}

// Under the source language the names are the template's own captions.
TEST_F(AccessibleTest, EveryControlIsNamedAndOfItsRole) {
    const struct {
        UINT id;
        QAccessible::Role role;
        const char* name;
    } kCases[] = {
        {IDC_FILE, QAccessible::EditableText, "File"},  // its group box's caption
        {IDC_SELECT, QAccessible::Button, "SELECT"},
        {IDC_RATE_8K, QAccessible::RadioButton, "8k"},
        {IDC_RATE_44K, QAccessible::RadioButton, "44k"},
        {IDC_MONO, QAccessible::RadioButton, "モノラル"},
        {IDC_STEREO, QAccessible::RadioButton, "ステレオ"},
        {IDC_BITS_8, QAccessible::RadioButton, "8Bits"},
        {IDC_BITS_16, QAccessible::RadioButton, "16Bits"},
        {IDC_AUTOSPLIT, QAccessible::CheckBox, "自動でトラックを分割"},
        {IDC_GAP, QAccessible::Slider, "曲間"},  // the label left of it
        {IDC_NOISE, QAccessible::Slider, "ノイズ"},
        {IDOK, QAccessible::Button, "RECORD"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* iface = Iface(Item(c.id));
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
    // Every control that takes input has a name, in both templates.
    for (UINT id : {IDD_TUVLAN_DIALOG, IDD_ABOUTBOX}) {
        CDialog other(0);
        ASSERT_TRUE(other.Create(id));
        QAccessibleInterface* dialog = Iface(other.GetWidget());
        for (int i = 0; i < dialog->childCount(); ++i) {
            QAccessibleInterface* child = dialog->child(i);
            switch (child->role()) {
                case QAccessible::Button:
                case QAccessible::CheckBox:
                case QAccessible::RadioButton:
                case QAccessible::Slider:
                case QAccessible::EditableText:
                    EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << id << " child " << i;
                    break;
                default:
                    break;
            }
        }
        other.DestroyWindow();
    }
}

TEST_F(AccessibleTest, SliderIsLabelledByItsLabel) {
    const auto relations = Iface(Item(IDC_GAP))->relations(QAccessible::Label);
    ASSERT_EQ(relations.size(), 1);
    auto* label = qobject_cast<QLabel*>(relations.front().first->object());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("曲間"));
}

TEST_F(AccessibleTest, GroupBoxesAreGroupingsNamedByTheirCaptions) {
    QStringList names;
    QAccessibleInterface* dialog = Dialog();
    for (int i = 0; i < dialog->childCount(); ++i) {
        QAccessibleInterface* child = dialog->child(i);
        if (!dynamic_cast<GroupBoxWidget*>(child->object())) continue;
        EXPECT_EQ(child->role(), QAccessible::Grouping);
        names << child->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{"File", "Speed Hz", "Channel", "Bits", "Option", "Level"}));
}

// A frame says nothing until the program gives it a level or a name; a change is announced
// once, and the same value again not at all.
TEST_F(AccessibleTest, FrameCarriesTheLevelItIsGiven) {
    QAccessibleInterface* meter = Iface(Item(IDC_METER_L));
    EXPECT_EQ(meter->role(), QAccessible::Border);
    EXPECT_EQ(meter->valueInterface(), nullptr);

    QObject* lampWidget = Item(IDC_LAMP);
    {
        AccessibilityEvents events;
        EXPECT_TRUE(AfxSetAccessibleLevel(dlg.GetDlgItem(IDC_METER_L), 0, 0, 20));
        EXPECT_TRUE(AfxSetAccessibleLevel(dlg.GetDlgItem(IDC_METER_L), 12, 0, 20));
        EXPECT_TRUE(AfxSetAccessibleLevel(dlg.GetDlgItem(IDC_METER_L), 12, 0, 20));
        AfxSetAccessibleName(dlg.GetDlgItem(IDC_METER_L), "L level");
        AfxSetAccessibleName(dlg.GetDlgItem(IDC_METER_L), "L level");
        AfxSetAccessibleName(dlg.GetDlgItem(IDC_LAMP), "Silence");
        EXPECT_FALSE(AfxSetAccessibleLevel(dlg.GetDlgItem(IDC_FILE), 1, 0, 20));  // no frame

        EXPECT_EQ(
            events.About(meter->object()),
            (std::vector<QAccessible::Event>{QAccessible::ValueChanged, QAccessible::ValueChanged,
                                             QAccessible::NameChanged}));
        EXPECT_EQ(events.About(lampWidget), std::vector{QAccessible::NameChanged});
    }
    EXPECT_EQ(meter->role(), QAccessible::ProgressBar);
    EXPECT_EQ(meter->text(QAccessible::Name), "L level");
    ASSERT_NE(meter->valueInterface(), nullptr);
    EXPECT_EQ(meter->valueInterface()->currentValue().toInt(), 12);
    EXPECT_EQ(meter->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(meter->valueInterface()->maximumValue().toInt(), 20);
    QAccessibleInterface* lamp = Iface(Item(IDC_LAMP));
    EXPECT_EQ(lamp->role(), QAccessible::StaticText);
    EXPECT_EQ(lamp->valueInterface(), nullptr);
}

// Tab reaches each radio group at its checked button, in template order among the rest.
TEST_F(AccessibleTest, CheckedRadioButtonIsTheGroupsTabStop) {
    SetCheck(IDC_RATE_22K);
    SetCheck(IDC_STEREO);
    // The width group has none checked: its first button stands in.
    std::vector<QWidget*> expected;
    for (UINT id : {IDC_FILE, IDC_SELECT, IDC_RATE_22K, IDC_STEREO, IDC_BITS_8, IDC_SKIPSILENCE,
                    IDC_AUTOSPLIT, IDC_GAP, IDC_NOISE, IDC_SHOWNOISE, UINT{IDOK}, IDC_NEXTFILE,
                    IDC_STOP, UINT{IDCANCEL}}) {
        expected.push_back(Item(id));
    }
    Activate();
    Item(IDC_FILE)->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> reached{QApplication::focusWidget()};
    for (size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Item(IDC_FILE));  // round again

    // A click moves the tab stop with the check.
    qobject_cast<QAbstractButton*>(Item(IDC_RATE_8K))->click();
    EXPECT_EQ(Item(IDC_RATE_8K)->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(Item(IDC_RATE_22K)->focusPolicy(), Qt::ClickFocus);
}

// The arrow keys go round the group in template order, selecting as they go, and skip a
// disabled button.
TEST_F(AccessibleTest, ArrowKeysMoveWithinTheGroup) {
    SetCheck(IDC_RATE_8K);
    SetCheck(IDC_MONO);
    Activate();
    const struct {
        UINT from;
        Qt::Key key;
        UINT to;
    } kMoves[] = {
        {IDC_RATE_8K, Qt::Key_Right, IDC_RATE_11K}, {IDC_RATE_11K, Qt::Key_Down, IDC_RATE_22K},
        {IDC_RATE_22K, Qt::Key_Up, IDC_RATE_11K},   {IDC_RATE_11K, Qt::Key_Left, IDC_RATE_8K},
        {IDC_RATE_8K, Qt::Key_Up, IDC_RATE_44K},    {IDC_RATE_44K, Qt::Key_Down, IDC_RATE_8K},
        {IDC_MONO, Qt::Key_Down, IDC_STEREO},       {IDC_STEREO, Qt::Key_Right, IDC_MONO},
    };
    for (const auto& m : kMoves) {
        SCOPED_TRACE(testing::Message() << m.from << " key " << m.key);
        Item(m.from)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Item(m.from), m.key);
        EXPECT_EQ(QApplication::focusWidget(), Item(m.to));
        EXPECT_TRUE(IsChecked(m.to));
        EXPECT_FALSE(IsChecked(m.from));
    }
    EXPECT_TRUE(IsChecked(IDC_MONO));  // the other groups stay as they were
    EXPECT_FALSE(IsChecked(IDC_BITS_8) || IsChecked(IDC_BITS_16));

    dlg.GetDlgItem(IDC_RATE_11K)->ModifyStyle(0, WS_DISABLED);
    dlg.GetDlgItem(IDC_RATE_11K)->RedrawWindow();
    Item(IDC_RATE_8K)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Item(IDC_RATE_8K), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), Item(IDC_RATE_22K));
    EXPECT_TRUE(IsChecked(IDC_RATE_22K));
}

}  // namespace
