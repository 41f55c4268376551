// Dialogs from a template: data exchange, the keyboard rules, commands, the disabled style,
// the system menu and the modal loop. Built on the recorder's template 102.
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
#include "res/Resource.h"
#include "tests/winsys/TestApp.h"

namespace {

class CTestDlg : public CDialog {
public:
    CTestDlg() : CDialog(IDD_TUVLAN_DIALOG) {}

    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    int m_nRate = 3, m_nChannels = 1, m_nBits = 1;
    CString m_strFile;
    int m_bAutoSplit = 0, m_nGap = 10, m_nNoise = 10, m_bSkipSilence = 0, m_bShowNoise = 0;

    // What the handlers saw.
    int okCount = 0, cancelCount = 0, stopCount = 0, fileChanges = 0;
    int noiseClicks = 0, noiseFocus = 0, noiseDoubleClicks = 0;
    std::vector<UINT> sysCommands;
    bool initSawFields = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Radio(pDX, IDC_RATE_8K, m_nRate);
        DDX_Radio(pDX, IDC_MONO, m_nChannels);
        DDX_Radio(pDX, IDC_BITS_8, m_nBits);
        DDX_Text(pDX, IDC_FILE, m_strFile);
        DDX_Check(pDX, IDC_AUTOSPLIT, m_bAutoSplit);
        DDX_Slider(pDX, IDC_GAP, m_nGap);
        DDX_Slider(pDX, IDC_NOISE, m_nNoise);
        DDX_Check(pDX, IDC_SKIPSILENCE, m_bSkipSilence);
        DDX_Check(pDX, IDC_SHOWNOISE, m_bShowNoise);
    }
    BOOL OnInitDialog() override {
        m_strFile = "Track.wav";
        CDialog::OnInitDialog();
        CString shown;
        GetDlgItemText(IDC_FILE, shown);
        initSawFields = shown == "Track.wav" &&
                        SendDlgItemMessage(IDC_RATE_44K, BM_GETCHECK) == BST_CHECKED &&
                        SendDlgItemMessage(IDC_GAP, TBM_GETPOS) == 10;
        for (UINT id : {IDC_GAP, IDC_NOISE}) {
            SendDlgItemMessage(id, TBM_SETRANGEMIN, TRUE, 1);
            SendDlgItemMessage(id, TBM_SETRANGEMAX, TRUE, 20);
        }
        return TRUE;
    }
    void OnOK() override { ++okCount; }  // as RECORD does: the dialog stays
    void OnCancel() override {
        ++cancelCount;
        CDialog::OnCancel();
    }
    void OnStop() { ++stopCount; }
    void OnFileChange() { ++fileChanges; }
    void OnNoiseClick() { ++noiseClicks; }
    void OnNoiseFocus() { ++noiseFocus; }
    void OnNoiseDoubleClick() { ++noiseDoubleClicks; }
    void OnSysCommand(UINT nID, LPARAM lParam) {
        sysCommands.push_back(nID);
        if ((nID & 0xFFF0) != IDM_ABOUTBOX) CDialog::OnSysCommand(nID, lParam);
    }
};

const MessageMap& CTestDlg::Messages() {
    static const MessageMap map(
        &CDialog::Messages,
        {
            OnBnClicked(IDC_STOP, &CTestDlg::OnStop),
            OnNotification(EN_CHANGE, IDC_FILE, &CTestDlg::OnFileChange),
            OnBnClicked(IDC_SHOWNOISE, &CTestDlg::OnNoiseClick),
            OnNotification(BN_SETFOCUS, IDC_SHOWNOISE, &CTestDlg::OnNoiseFocus),
            OnNotification(BN_DOUBLECLICKED, IDC_SHOWNOISE, &CTestDlg::OnNoiseDoubleClick),
            OnWmSysCommand(&CTestDlg::OnSysCommand),
        });
    return map;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));
    }
    void TearDown() override { ModalHook::Set({}); }
    QWidget* Item(UINT id) { return dlg.GetDlgItem(id)->GetWidget(); }
    CTestDlg dlg;
};

TEST_F(DialogTest, InitialExchangeRunsBeforeTheDialogsOwnInitialisation) {
    EXPECT_TRUE(dlg.initSawFields);
}

struct RoundTrip {
    int written;
    int read;
};

class RadioExchangeTest : public DialogTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RadioExchangeTest, IndexWithinItsGroupOnly) {
    dlg.m_nRate = GetParam().written;
    dlg.UpdateData(FALSE);
    dlg.m_nRate = 99;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nRate, GetParam().read);
    EXPECT_EQ(dlg.m_nChannels, 1);  // the next group starts at its own WS_GROUP button
    EXPECT_EQ(dlg.m_nBits, 1);
}

// An index outside the group selects nothing, which reads back as -1.
INSTANTIATE_TEST_SUITE_P(Values, RadioExchangeTest,
                         ::testing::Values(RoundTrip{0, 0}, RoundTrip{1, 1}, RoundTrip{2, 2},
                                           RoundTrip{3, 3}, RoundTrip{-1, -1}, RoundTrip{4, -1}));

class CheckExchangeTest : public DialogTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CheckExchangeTest, ZeroOneOrTwo) {
    dlg.m_bAutoSplit = GetParam().written;
    dlg.UpdateData(FALSE);
    dlg.m_bAutoSplit = 99;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_bAutoSplit, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Values, CheckExchangeTest,
                         ::testing::Values(RoundTrip{0, 0}, RoundTrip{1, 1}, RoundTrip{2, 2},
                                           RoundTrip{3, 0}, RoundTrip{-1, 0}));

class SliderExchangeTest : public DialogTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SliderExchangeTest, PositionHeldInTheRange) {
    dlg.m_nGap = GetParam().written;
    dlg.UpdateData(FALSE);
    dlg.m_nGap = 99;
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nGap, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Values, SliderExchangeTest,
                         ::testing::Values(RoundTrip{1, 1}, RoundTrip{10, 10}, RoundTrip{20, 20},
                                           RoundTrip{25, 20}, RoundTrip{0, 1}));

TEST_F(DialogTest, RangeSetAfterThePositionKeepsIt) {
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_NOISE, TBM_GETPOS), 10);
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_NOISE, TBM_GETRANGEMIN), 1);
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_NOISE, TBM_GETRANGEMAX), 20);
    EXPECT_EQ(qobject_cast<QSlider*>(Item(IDC_NOISE))->tickInterval(), 1);
}

TEST_F(DialogTest, TextRoundTripsAndIsWrittenOnlyWhenItDiffers) {
    dlg.m_strFile = "録音/テープ.wav";
    dlg.UpdateData(FALSE);
    dlg.m_strFile.Empty();
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strFile, "録音/テープ.wav");

    auto* edit = qobject_cast<QLineEdit*>(Item(IDC_FILE));
    edit->setCursorPosition(2);
    dlg.UpdateData(FALSE);  // same text: the user's cursor stays where it was
    EXPECT_EQ(edit->cursorPosition(), 2);
    dlg.m_strFile = "other.wav";
    dlg.UpdateData(FALSE);
    EXPECT_EQ(edit->text(), "other.wav");
}

TEST_F(DialogTest, NotificationsAreDroppedWhileAnExchangeRuns) {
    dlg.fileChanges = 0;
    dlg.m_strFile = "during.wav";
    dlg.UpdateData(FALSE);
    EXPECT_EQ(dlg.fileChanges, 0);
    dlg.SetDlgItemText(IDC_FILE, "after.wav");
    EXPECT_EQ(dlg.fileChanges, 1);
}

TEST_F(DialogTest, ClickedRadioSelectsWithinItsGroup) {
    QTest::mouseClick(Item(IDC_RATE_22K), Qt::LeftButton);
    QTest::mouseClick(Item(IDC_STEREO), Qt::LeftButton);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nRate, 2);
    EXPECT_EQ(dlg.m_nChannels, 1);
    EXPECT_EQ(dlg.m_nBits, 1);
    QTest::mouseClick(Item(IDC_MONO), Qt::LeftButton);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_nChannels, 0);
    EXPECT_EQ(dlg.m_nRate, 2);
}

// The notify-style box also reports focus and double clicks, each under its own code, so a
// handler of clicks sees clicks only.
TEST_F(DialogTest, NotifyStyleBoxReportsFocusAndDoubleClicksApart) {
    dlg.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.GetWidget()));
    Item(IDC_SHOWNOISE)->setFocus();
    EXPECT_EQ(dlg.noiseFocus, 1);
    EXPECT_EQ(dlg.noiseClicks, 0);
    QTest::mouseClick(Item(IDC_SHOWNOISE), Qt::LeftButton);
    EXPECT_EQ(dlg.noiseClicks, 1);
    QTest::mouseDClick(Item(IDC_SHOWNOISE), Qt::LeftButton);
    EXPECT_EQ(dlg.noiseDoubleClicks, 1);
    // A plain check box stays quiet about focus.
    Item(IDC_AUTOSPLIT)->setFocus();
    EXPECT_EQ(dlg.noiseFocus, 1);
}

TEST_F(DialogTest, EnterSendsTheDefaultButtonsCommand) {
    QTest::keyClick(Item(IDC_FILE), Qt::Key_Return);
    EXPECT_EQ(dlg.okCount, 1);
    QTest::keyClick(Item(IDC_GAP), Qt::Key_Enter);
    EXPECT_EQ(dlg.okCount, 2);
    // A focused push button takes Enter itself.
    QTest::keyClick(Item(IDC_STOP), Qt::Key_Return);
    EXPECT_EQ(dlg.stopCount, 1);
    EXPECT_EQ(dlg.okCount, 2);
}

TEST_F(DialogTest, EnterDoesNotPressADisabledDefaultButton) {
    dlg.GetDlgItem(IDOK)->ModifyStyle(0, WS_DISABLED);
    QTest::keyClick(Item(IDC_FILE), Qt::Key_Return);
    EXPECT_EQ(dlg.okCount, 0);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel) {
    QTest::keyClick(Item(IDC_FILE), Qt::Key_Escape);
    EXPECT_EQ(dlg.cancelCount, 1);
    EXPECT_FALSE(dlg.GetWidget()->isVisible());  // ended: a modeless dialog only hides
    dlg.GetWidget()->show();
    dlg.GetWidget()->close();
    EXPECT_EQ(dlg.cancelCount, 2);
    ASSERT_EQ(dlg.sysCommands.size(), 1u);
    EXPECT_EQ(dlg.sysCommands[0], SC_CLOSE);
    EXPECT_NE(dlg.GetSafeHwnd(), nullptr);  // cancelling a dialog ends it; it does not destroy it
}

TEST_F(DialogTest, DisabledStyleTakesEffectOnInputAtOnceAndShowsWhenRedrawn) {
    CWnd* stop = dlg.GetDlgItem(IDC_STOP);
    EXPECT_TRUE(stop->ModifyStyle(0, WS_DISABLED));
    EXPECT_FALSE(stop->IsWindowEnabled());
    EXPECT_TRUE(Item(IDC_STOP)->isEnabled());  // not yet repainted
    QTest::mouseClick(Item(IDC_STOP), Qt::LeftButton);
    EXPECT_EQ(dlg.stopCount, 0);

    stop->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_FALSE(Item(IDC_STOP)->isEnabled());
    QTest::mouseClick(Item(IDC_STOP), Qt::LeftButton);
    EXPECT_EQ(dlg.stopCount, 0);

    EXPECT_TRUE(stop->ModifyStyle(WS_DISABLED, 0));
    stop->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    QTest::mouseClick(Item(IDC_STOP), Qt::LeftButton);
    EXPECT_EQ(dlg.stopCount, 1);
    EXPECT_FALSE(stop->ModifyStyle(WS_DISABLED, 0));  // nothing changed
}

TEST_F(DialogTest, AnyRepaintShowsTheStyleBitsState) {
    dlg.GetDlgItem(IDC_STOP)->ModifyStyle(0, WS_DISABLED);
    EXPECT_TRUE(Item(IDC_STOP)->isEnabled());
    dlg.GetWidget()->grab();  // the dialog paints, the button with it
    EXPECT_FALSE(Item(IDC_STOP)->isEnabled());
}

TEST_F(DialogTest, CommandsSentByIdReachTheMap) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
    EXPECT_EQ(dlg.stopCount, 1);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dlg.okCount, 1);
}

// Chooses the context menu's item with this text from inside the menu's loop.
void ChooseMenuItem(const QString& text, QStringList* seen) {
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
        menu->close();
    });
}

void OpenContextMenu(QWidget* w) {
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(10, 10),
                        w->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(w, &e);
}

TEST_F(DialogTest, AppendedSystemMenuItemReachesOnSysCommand) {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, "Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    QStringList seen;
    ChooseMenuItem("Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&A)...", &seen);
    OpenContextMenu(Item(IDC_GAP));  // from a control that has no menu of its own
    EXPECT_EQ(seen, QStringList({"&Close", "-", "Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
    ASSERT_EQ(dlg.sysCommands.size(), 1u);
    EXPECT_EQ(dlg.sysCommands[0], IDM_ABOUTBOX);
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
    BOOL OnCmdMsg(UINT nID) override {
        commands.push_back(nID);
        return TRUE;
    }
    std::vector<UINT> commands;
};

TEST_F(DialogTest, F1IsTheHelpCommandAndGoesOnToTheApplication) {
    CHelpApp app;
    QTest::keyClick(Item(IDC_FILE), Qt::Key_F1);
    EXPECT_EQ(app.commands, std::vector<UINT>{ID_HELP});
    EXPECT_STREQ(AfxGetAppName(), "help-test");
}

// A handler may destroy the dialog while the clicked button is still inside its click.
class CSelfDestroyingDlg : public CDialog {
public:
    CSelfDestroyingDlg() : CDialog(IDD_TUVLAN_DIALOG) {}
    static const MessageMap& Messages() {
        static const MessageMap map(&CDialog::Messages,
                                    {OnBnClicked(IDC_STOP, &CSelfDestroyingDlg::OnStop)});
        return map;
    }
    const MessageMap& GetMessageMap() const override { return Messages(); }

protected:
    void OnStop() { DestroyWindow(); }
};

TEST(ModelessDialogTest, DestroyedFromItsOwnButtonsClick) {
    TestApp();
    CSelfDestroyingDlg dlg;
    ASSERT_TRUE(dlg.Create());
    QPointer<QWidget> stop = dlg.GetDlgItem(IDC_STOP)->GetWidget();
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(IDC_STOP), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(stop.isNull());
}

TEST(ModalDialogTest, RunsUntilEndedAndDestroysItsWindow) {
    TestApp();
    CTestDlg dlg;
    bool wasModal = false;
    ModalHook::Set([&](QWidget* w) {
        wasModal = w->isVisible() && QApplication::activeModalWidget() == w;
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ModalHook::Set({});
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.cancelCount, 1);
}

TEST(ModalDialogTest, DefaultOkEndsWithIdOk) {
    TestApp();
    CDialog about(IDD_ABOUTBOX);
    ModalHook::Set(
        [&](QWidget*) { QTest::keyClick(about.GetDlgItem(IDOK)->GetWidget(), Qt::Key_Space); });
    EXPECT_EQ(about.DoModal(), IDOK);
    ModalHook::Set({});
}

TEST(ModalDialogTest, MissingTemplateFails) {
    TestApp();
    CDialog none(4321);
    EXPECT_EQ(none.DoModal(), -1);
    EXPECT_FALSE(none.Create(4321));
}

}  // namespace
