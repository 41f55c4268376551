// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs from a template: data exchange, the keyboard rules, commands, the disabled style,
// the system menu and the modal loop, on the suites' own template.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <vector>

#include "platform/winsys/Dialog.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinApp.h"
#include "tests/winsys/TestApp.h"

namespace {

// Drives dialogs built from one template with Qt input events and window messages, then compares
// the fields, the controls and the handlers' records. CTestDlg counts the commands that reach it,
// and DialogTest creates it modeless before each test body; the parameterised fixtures derive from
// that, so every value meets a new dialog. Where a menu or modal loop would block the test, a
// callback given to ModalHook beforehand acts from inside the loop. The hook is shared by the
// whole program, so it has to be cleared once a test is done with it.
class CTestDlg : public CDialog {
public:
    CTestDlg() : CDialog(IDD_TEST) {}

    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    // Indexes within a radio group, counted from 0: 2 stands for the third button, IDC_T_A3, which
    // OnInitDialog expects to find checked.
    int m_nA = 2, m_nB = 1;
    CString m_strText;
    int m_bCheck = 0, m_nSlider = 10;

    // What the handlers saw.
    int okCount = 0, cancelCount = 0, goCount = 0;
    // Ids in order of arrival, recorded before any default processing.
    std::vector<UINT> sysCommands;
    bool initSawFields = false;

protected:
    // Serves both directions: UpdateData(FALSE) carries the fields to the controls and
    // UpdateData(TRUE) brings them back. A radio group is named by its first button.
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Radio(pDX, IDC_T_A1, m_nA);
        DDX_Radio(pDX, IDC_T_B1, m_nB);
        DDX_Text(pDX, IDC_T_EDIT, m_strText);
        DDX_Check(pDX, IDC_T_CHECK, m_bCheck);
        DDX_Slider(pDX, IDC_T_SLIDER, m_nSlider);
    }
    // The order matters. The text is set before the base call, because that call makes the initial
    // exchange; the controls are then read directly to prove that the fields had reached them.
    BOOL OnInitDialog() override {
        m_strText = "Track.wav";
        CDialog::OnInitDialog();
        CString shown;
        GetDlgItemText(IDC_T_EDIT, shown);
        initSawFields = shown == "Track.wav" &&
                        SendDlgItemMessage(IDC_T_A3, BM_GETCHECK) == BST_CHECKED &&
                        SendDlgItemMessage(IDC_T_SLIDER, TBM_GETPOS) == 10;
        // The range is narrowed after the exchange has placed the slider at 10. The slider tests
        // depend on these limits of 1 and 20.
        SendDlgItemMessage(IDC_T_SLIDER, TBM_SETRANGEMIN, TRUE, 1);
        SendDlgItemMessage(IDC_T_SLIDER, TBM_SETRANGEMAX, TRUE, 20);
        return TRUE;
    }
    void OnOK() override { ++okCount; }  // as RECORD does: the dialog stays
    // Counted first, then passed to the base, which ends the dialog; a modal loop would not finish
    // without that call.
    void OnCancel() override {
        ++cancelCount;
        CDialog::OnCancel();
    }
    void OnGo() { ++goCount; }
    // The comparison masks the low four bits, which Windows reserves for itself in system command
    // ids. The dialog's own item stops here; others, such as SC_CLOSE, go on to the default
    // processing that leads to OnCancel.
    void OnSysCommand(UINT nID, LPARAM lParam) {
        sysCommands.push_back(nID);
        if ((nID & 0xFFF0) != IDM_T_INFO) CDialog::OnSysCommand(nID, lParam);
    }
};

// The map is built on the first call and shared by all instances. It is chained to the base
// class's map, so IDOK, which has no entry here, still reaches OnOK.
const MessageMap& CTestDlg::Messages() {
    static const MessageMap map(&CDialog::Messages, {
                                                        OnBnClicked(IDC_T_GO, &CTestDlg::OnGo),
                                                        OnWmSysCommand(&CTestDlg::OnSysCommand),
                                                    });
    return map;
}

class DialogTest : public ::testing::Test {
protected:
    // Qt needs its application object before any widget exists, so TestApp comes before Create. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dlg.Create(IDD_TEST));
    }
    // A callback left set could run in a later test's loop and use pointers to locals that are
    // gone.
    void TearDown() override { ModalHook::Set({}); }
    // The Qt widget behind a control, for sending it input. The id must exist in the dialog, as
    // the result of the lookup is used unchecked.
    QWidget* Item(UINT id) { return dlg.GetDlgItem(id)->GetWidget(); }
    CTestDlg dlg;
};

// A control's client rectangle mapped into the dialog is where GetWindowRect and
// ScreenToClient put it; mapped to the screen, it is its window rectangle; mapped to a
// sibling, it is offset by the difference of their places.
TEST_F(DialogTest, MapWindowPointsAgreesWithTheScreenRoute) {
    // Away from the origin, client and screen coordinates differ, so a mapping that dropped the
    // offset would show.
    dlg.GetWidget()->move(37, 23);
    CWnd* frame = dlg.GetDlgItem(IDC_T_FRAME);
    CWnd* other = dlg.GetDlgItem(IDC_T_FRAME2);
    CRect screen, viaScreen, inSibling;
    frame->GetWindowRect(&screen);
    viaScreen = screen;
    dlg.ScreenToClient(&viaScreen);
    CRect mapped;
    // MapWindowPoints changes the rectangle in place, so the client rectangle is fetched again
    // before each mapping.
    frame->GetClientRect(&mapped);
    frame->MapWindowPoints(&dlg, &mapped);
    EXPECT_EQ(mapped, viaScreen);
    frame->GetClientRect(&mapped);
    // A null target means the screen.
    frame->MapWindowPoints(nullptr, &mapped);
    EXPECT_EQ(mapped, screen);
    frame->GetClientRect(&mapped);
    frame->MapWindowPoints(other, &mapped);
    other->GetWindowRect(&inSibling);
    EXPECT_EQ(mapped, CRect(screen.left - inSibling.left, screen.top - inSibling.top,
                            screen.right - inSibling.left, screen.bottom - inSibling.top));
    frame->MoveWindow(5, 6, 40, 30);  // followed at once
    frame->GetClientRect(&mapped);
    frame->MapWindowPoints(&dlg, &mapped);
    // Left 5 plus width 40 gives 45, and top 6 plus height 30 gives 36.
    EXPECT_EQ(mapped, CRect(5, 6, 45, 36));
}

TEST_F(DialogTest, InitialExchangeRunsBeforeTheDialogsOwnInitialisation) {
    EXPECT_TRUE(dlg.initSawFields);
}

// A value put in a field, and the value expected back after a trip through the control.
struct RoundTrip {
    int written;
    int read;
};

// GoogleTest finds this by argument type and uses it to describe the parameter, so it must stay in
// the same namespace as RoundTrip.
void PrintTo(const RoundTrip& r, std::ostream* os) {
    *os << r.written << " written, " << r.read << " read";
}

class RadioExchangeTest : public DialogTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RadioExchangeTest, IndexWithinItsGroupOnly) {
    dlg.m_nA = GetParam().written;
    dlg.UpdateData(FALSE);
    // 99 is no expected result, so a read that left the field untouched would fail.
    dlg.m_nA = 99;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nA, GetParam().read);
    EXPECT_EQ(dlg.m_nB, 1);  // the next group starts at its own WS_GROUP button
}

// An index outside the group selects nothing, which reads back as -1.
INSTANTIATE_TEST_SUITE_P(Values, RadioExchangeTest,
                         ::testing::Values(RoundTrip{0, 0}, RoundTrip{1, 1}, RoundTrip{2, 2},
                                           RoundTrip{3, 3}, RoundTrip{-1, -1}, RoundTrip{4, -1}));

class CheckExchangeTest : public DialogTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CheckExchangeTest, ZeroOrOne) {
    dlg.m_bCheck = GetParam().written;
    dlg.UpdateData(FALSE);
    dlg.m_bCheck = 99;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_bCheck, GetParam().read);
}

// Just 1 counts as checked: 2, 3 and -1 all come back as 0.
INSTANTIATE_TEST_SUITE_P(Values, CheckExchangeTest,
                         ::testing::Values(RoundTrip{0, 0}, RoundTrip{1, 1}, RoundTrip{2, 0},
                                           RoundTrip{3, 0}, RoundTrip{-1, 0}));

class SliderExchangeTest : public DialogTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SliderExchangeTest, PositionHeldInTheRange) {
    dlg.m_nSlider = GetParam().written;
    dlg.UpdateData(FALSE);
    dlg.m_nSlider = 99;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nSlider, GetParam().read);
}

// The control clamps to the range set in OnInitDialog: 25 comes back as 20, and 0 as 1.
INSTANTIATE_TEST_SUITE_P(Values, SliderExchangeTest,
                         ::testing::Values(RoundTrip{1, 1}, RoundTrip{10, 10}, RoundTrip{20, 20},
                                           RoundTrip{25, 20}, RoundTrip{0, 1}));

// The position was written before the range messages were sent; 10 lies within 1 to 20 and must
// survive them.
TEST_F(DialogTest, RangeSetAfterThePositionKeepsIt) {
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_T_SLIDER, TBM_GETPOS), 10);
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_T_SLIDER, TBM_GETRANGEMIN), 1);
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_T_SLIDER, TBM_GETRANGEMAX), 20);
    EXPECT_EQ(qobject_cast<QSlider*>(Item(IDC_T_SLIDER))->tickInterval(), 1);
}

TEST_F(DialogTest, TextRoundTripsAndIsWrittenOnlyWhenItDiffers) {
    dlg.m_strText = "録音/テープ.wav";
    dlg.UpdateData(FALSE);
    dlg.m_strText.Empty();
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strText, "録音/テープ.wav");

    auto* edit = qobject_cast<QLineEdit*>(Item(IDC_T_EDIT));
    // QLineEdit::setText moves the cursor to the end, so position 2 survives just if equal text is
    // not written again.
    edit->setCursorPosition(2);
    dlg.UpdateData(FALSE);  // same text: the user's cursor stays where it was
    EXPECT_EQ(edit->cursorPosition(), 2);
    dlg.m_strText = "other.wav";
    dlg.UpdateData(FALSE);
    EXPECT_EQ(edit->text(), "other.wav");
}

// The dialog opens with A3 and B2 selected. Clicking A2 gives index 1, clicking the selected B2
// leaves 1, and the later click on B1 must not disturb the first group.
TEST_F(DialogTest, ClickedRadioSelectsWithinItsGroup) {
    QTest::mouseClick(Item(IDC_T_A2), Qt::LeftButton);
    QTest::mouseClick(Item(IDC_T_B2), Qt::LeftButton);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nA, 1);
    EXPECT_EQ(dlg.m_nB, 1);
    QTest::mouseClick(Item(IDC_T_B1), Qt::LeftButton);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nB, 0);
    EXPECT_EQ(dlg.m_nA, 1);
}

TEST_F(DialogTest, EnterSendsTheDefaultButtonsCommand) {
    QTest::keyClick(Item(IDC_T_EDIT), Qt::Key_Return);
    EXPECT_EQ(dlg.okCount, 1);
    // Key_Enter is the keypad's key and Key_Return the main one; both have to work.
    QTest::keyClick(Item(IDC_T_SLIDER), Qt::Key_Enter);
    EXPECT_EQ(dlg.okCount, 2);
    // A focused push button takes Enter itself.
    QTest::keyClick(Item(IDC_T_GO), Qt::Key_Return);
    EXPECT_EQ(dlg.goCount, 1);
    EXPECT_EQ(dlg.okCount, 2);
}

TEST_F(DialogTest, EnterDoesNotPressADisabledDefaultButton) {
    dlg.GetDlgItem(IDOK)->ModifyStyle(0, WS_DISABLED);
    QTest::keyClick(Item(IDC_T_EDIT), Qt::Key_Return);
    EXPECT_EQ(dlg.okCount, 0);
}

// Escape reaches OnCancel without a system command, while closing the window passes through
// OnSysCommand as SC_CLOSE. Hence two cancels but one recorded system command.
TEST_F(DialogTest, EscapeAndTheCloseBoxCancel) {
    QTest::keyClick(Item(IDC_T_EDIT), Qt::Key_Escape);
    EXPECT_EQ(dlg.cancelCount, 1);
    EXPECT_FALSE(dlg.GetWidget()->isVisible());  // ended: a modeless dialog only hides
    dlg.GetWidget()->show();
    dlg.GetWidget()->close();
    EXPECT_EQ(dlg.cancelCount, 2);
    ASSERT_EQ(dlg.sysCommands.size(), 1u);
    EXPECT_EQ(dlg.sysCommands[0], SC_CLOSE);
    EXPECT_NE(dlg.GetSafeHwnd(), nullptr);  // cancelling a dialog ends it; it does not destroy it
}

// The style bit and Qt's enabled state are separate: input obeys the bit at once, and the widget
// takes it over when repainted. ModifyStyle returns whether the style changed, so clearing a clear
// bit gives false.
TEST_F(DialogTest, DisabledStyleTakesEffectOnInputAtOnceAndShowsWhenRedrawn) {
    CWnd* go = dlg.GetDlgItem(IDC_T_GO);
    EXPECT_TRUE(go->ModifyStyle(0, WS_DISABLED));
    EXPECT_FALSE(go->IsWindowEnabled());
    EXPECT_TRUE(Item(IDC_T_GO)->isEnabled());  // not yet repainted
    QTest::mouseClick(Item(IDC_T_GO), Qt::LeftButton);
    EXPECT_EQ(dlg.goCount, 0);

    go->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_FALSE(Item(IDC_T_GO)->isEnabled());
    QTest::mouseClick(Item(IDC_T_GO), Qt::LeftButton);
    EXPECT_EQ(dlg.goCount, 0);

    EXPECT_TRUE(go->ModifyStyle(WS_DISABLED, 0));
    go->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    QTest::mouseClick(Item(IDC_T_GO), Qt::LeftButton);
    EXPECT_EQ(dlg.goCount, 1);
    EXPECT_FALSE(go->ModifyStyle(WS_DISABLED, 0));  // nothing changed
}

TEST_F(DialogTest, AnyRepaintShowsTheStyleBitsState) {
    dlg.GetDlgItem(IDC_T_GO)->ModifyStyle(0, WS_DISABLED);
    EXPECT_TRUE(Item(IDC_T_GO)->isEnabled());
    // Grabbing renders the dialog and its children before it returns, so the result can be checked
    // straight away.
    dlg.GetWidget()->grab();  // the dialog paints, the button with it
    EXPECT_FALSE(Item(IDC_T_GO)->isEnabled());
}

TEST_F(DialogTest, CommandsSentByIdReachTheMap) {
    // The low word holds the control's id and the high word the notification code.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_T_GO, BN_CLICKED), 0);
    EXPECT_EQ(dlg.goCount, 1);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dlg.okCount, 1);
}

// Chooses the context menu's item with this text from inside the menu's loop.
void ChooseMenuItem(const QString& text, QStringList* seen) {
    // The callback runs later, from the menu's loop, so it keeps its own copy of the text; the
    // list behind seen must still exist then.
    ModalHook::Set([text, seen](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (seen) *seen << (a->isSeparator() ? QString("-") : a->text());
        }
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // With no matching item the menu is closed, or its loop would keep the test waiting.
        menu->close();
    });
}

void OpenContextMenu(QWidget* w) {
    // The event is sent, not posted, so the menu has been shown, answered and closed when this
    // function returns.
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(10, 10),
                        w->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(w, &e);
}

TEST_F(DialogTest, AppendedSystemMenuItemReachesOnSysCommand) {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, IDM_T_INFO, "&Info..."));
    QStringList seen;
    ChooseMenuItem("&Info...", &seen);
    OpenContextMenu(Item(IDC_T_SLIDER));  // from a control that has no menu of its own
    EXPECT_EQ(seen, QStringList({"&Close", "-", "&Info..."}));
    ASSERT_EQ(dlg.sysCommands.size(), 1u);
    EXPECT_EQ(dlg.sysCommands[0], IDM_T_INFO);
    // OnSysCommand keeps IDM_T_INFO from the default processing, so nothing is cancelled.
    EXPECT_EQ(dlg.cancelCount, 0);

    // From the dialog itself, as the right button or the Menu key (turned into a context
    // menu event by the desktop's platform plugin) ask for it.
    ChooseMenuItem("&Close", nullptr);
    OpenContextMenu(dlg.GetWidget());
    ASSERT_EQ(dlg.sysCommands.size(), 2u);
    EXPECT_EQ(dlg.sysCommands[1], SC_CLOSE);
    EXPECT_EQ(dlg.cancelCount, 1);  // default processing closed it
}

TEST_F(DialogTest, WindowWithoutSystemMenuHasNone) {
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD, CRect(), &dlg, 0));
    EXPECT_EQ(child.GetSystemMenu(FALSE), nullptr);
}

class CHelpApp : public CWinApp {
public:
    CHelpApp() : CWinApp("help-test") {}
    // Returning TRUE reports the command as handled.
    BOOL OnCmdMsg(UINT nID) override {
        commands.push_back(nID);
        return TRUE;
    }
    std::vector<UINT> commands;
};

TEST_F(DialogTest, F1IsTheHelpCommandAndGoesOnToTheApplication) {
    // Nothing hands this object to the dialog: constructing it is enough for the command and
    // AfxGetAppName to find it.
    CHelpApp app;
    QTest::keyClick(Item(IDC_T_EDIT), Qt::Key_F1);
    EXPECT_EQ(app.commands, std::vector<UINT>{ID_HELP});
    EXPECT_STREQ(AfxGetAppName(), "help-test");
}

// A handler may destroy the dialog while the clicked button is still inside its click.
class CSelfDestroyingDlg : public CDialog {
public:
    CSelfDestroyingDlg() : CDialog(IDD_TEST) {}
    static const MessageMap& Messages() {
        static const MessageMap map(&CDialog::Messages,
                                    {OnBnClicked(IDC_T_GO, &CSelfDestroyingDlg::OnStop)});
        return map;
    }
    const MessageMap& GetMessageMap() const override { return Messages(); }

protected:
    void OnStop() { DestroyWindow(); }
};

TEST(ModelessDialogTest, DestroyedFromItsOwnButtonsClick) {
    TestApp();
    CSelfDestroyingDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    // QPointer turns null when its widget is deleted, which makes the deletion visible below.
    QPointer<QWidget> stop = dlg.GetDlgItem(IDC_T_GO)->GetWidget();
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(IDC_T_GO), nullptr);
    // Deletions put off with deleteLater need an event loop or this explicit call to be carried
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(stop.isNull());
}

TEST(ModalDialogTest, RunsUntilEndedAndDestroysItsWindow) {
    TestApp();
    CTestDlg dlg;
    bool wasModal = false;
    // DoModal blocks until the dialog ends, so the callback that ends it has to be in place first.
    // DoModal also creates the window, so there is no Create here.
    ModalHook::Set([&](QWidget* w) {
        wasModal = w->isVisible() && QApplication::activeModalWidget() == w;
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The callback refers to locals of this test, and there is no fixture here to clear it.
    ModalHook::Set({});
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.cancelCount, 1);
}

TEST(ModalDialogTest, DefaultOkEndsWithIdOk) {
    TestApp();
    // A plain CDialog, because CTestDlg's OnOK leaves the dialog open and the loop would not end.
    CDialog about(IDD_TEST);
    ModalHook::Set(
        [&](QWidget*) { QTest::keyClick(about.GetDlgItem(IDOK)->GetWidget(), Qt::Key_Space); });
    EXPECT_EQ(about.DoModal(), IDOK);
    ModalHook::Set({});
}

TEST(ModelessDialogTest, BothCreateFormsAreCallable) {
    TestApp();
    CDialog fromTemplate(IDD_TEST);
    ASSERT_TRUE(fromTemplate.Create(IDD_TEST));
    EXPECT_NE(fromTemplate.GetDlgItem(IDC_T_EDIT), nullptr);
    // The plain window's form: no template, just the window asked for.
    CDialog plain(IDD_TEST);
    // The rectangle gives left, top, right and bottom: 64 - 4 is the width of 60 and 45 - 5 the
    // height of 40 checked below. The last argument is the id the parent finds it by.
    ASSERT_TRUE(plain.Create(nullptr, "pane", WS_CHILD, CRect(4, 5, 64, 45), &fromTemplate, 77));
    EXPECT_EQ(fromTemplate.GetDlgItem(77), &plain);
    EXPECT_EQ(plain.GetWindow(GW_CHILD), nullptr);
    CRect rect;
    plain.GetClientRect(&rect);
    EXPECT_EQ(rect.Width(), 60);
    EXPECT_EQ(rect.Height(), 40);
}

TEST(ModalDialogTest, MissingTemplateFails) {
    TestApp();
    // No template has this id, so DoModal returns -1 without running a loop, and Create returns
    // false.
    CDialog none(4321);
    EXPECT_EQ(none.DoModal(), -1);
    EXPECT_FALSE(none.Create(4321));
}

}  // namespace
