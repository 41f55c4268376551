// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and the open-file dialog, answered from inside their loops.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/winsys/FileDialog.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinApp.h"
#include "platform/winsys/Wnd.h"
#include "tests/winsys/TestApp.h"

namespace {

// Exercises message boxes and file dialogs from within the calls that block on them. A test first
// installs a ModalHook callback, then makes the blocking call; the callback receives the dialog's
// widget, may record what it shows, and ends it by answering, rejecting or destroying its owner.
// The test then checks both the call's result and what was recorded. The fixtures share one owner
// window, which the dialogs are expected to have as parent. The parameterised tests open no dialog
// and check CFileDialog's static helpers for filters, flags and paths directly.
struct SeenBox {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::Question;
    int buttons = 0;
    QWidget* parent = nullptr;
    bool modal = false;
};

void AnswerBox(SeenBox* seen) {
    // The hook stays installed after a box is answered, so one call serves several boxes in a row,
    // each overwriting the last one's values. It holds only a pointer, so the SeenBox has to
    // outlive every box shown while the hook is set.
    ModalHook::Set([seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen->text = box->text();
        seen->title = box->windowTitle();
        seen->icon = box->icon();
        seen->buttons = static_cast<int>(box->buttons().size());
        seen->parent = box->parentWidget();
        seen->modal = box->isModal();
        // Clicking the button ends the box's loop the way a user would, and the blocked caller
        // gets IDOK.
        box->button(QMessageBox::Ok)->click();
    });
}

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the window is created, because Qt needs its application object before any
        // widget exists.
        TestApp();
        ASSERT_TRUE(owner.Create(nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100),
                                 nullptr, 0));
    }
    // The callbacks capture locals of the test body, which are gone by now; an empty hook keeps a
    // later test's dialog from calling into them.
    void TearDown() override { ModalHook::Set({}); }
    CWnd owner;
};

TEST_F(ModalTest, MessageBoxIsAnOwnedModalOkBoxNamedAfterTheProgram) {
    SeenBox seen;
    AnswerBox(&seen);
    // The Japanese text goes in as a narrow string and has to come out of the box as the same
    // QString, so this also covers the conversion from UTF-8.
    EXPECT_EQ(owner.MessageBox("WAVEファイルを作成できませんでした"), IDOK);
    EXPECT_EQ(seen.text, "WAVEファイルを作成できませんでした");
    EXPECT_EQ(seen.title, "winsys_modal_test");  // the executable's base name
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.parent, owner.GetWidget());
    EXPECT_TRUE(seen.modal);
}

TEST_F(ModalTest, MessageBoxCaptionAndTheApplicationsName) {
    SeenBox seen;
    AnswerBox(&seen);
    owner.MessageBox("text", "caption");
    EXPECT_EQ(seen.title, "caption");
    {
        // While this object lives, its name titles the boxes and its m_pMainWnd becomes the parent
        // of AfxMessageBox, which is given no window itself. The block ends its life before the
        // check that the name falls back to the executable's.
        CWinApp app("named");
        app.m_pMainWnd = &owner;
        EXPECT_EQ(AfxMessageBox("main"), IDOK);
        EXPECT_EQ(seen.title, "named");
        EXPECT_EQ(seen.parent, owner.GetWidget());
    }
    EXPECT_STREQ(AfxGetAppName(), "winsys_modal_test");
}

TEST_F(ModalTest, DestroyingTheOwnerWhileTheBoxIsUpEndsTheBox) {
    // The hook gives no answer; taking the owner away is what ends the loop. The result 0 differs
    // from both IDOK and IDCANCEL.
    ModalHook::Set([&](QWidget*) { owner.DestroyWindow(); });
    EXPECT_EQ(owner.MessageBox("gone"), 0);  // unanswered
    EXPECT_EQ(owner.GetSafeHwnd(), nullptr);
}

struct FilterCase {
    const char* filter;
    QStringList expected;
};

// GoogleTest calls this to describe a case. Null is tested before the string is dereferenced or
// streamed, since either would be undefined for a null pointer.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << (c.filter == nullptr ? "no filter"
            : *c.filter         ? c.filter
                                : "empty filter")
        << " gives " << c.expected.size() << " filters";
}

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, PairsBecomeNameFilters) {
    EXPECT_EQ(CFileDialog::NameFilters(GetParam().filter), GetParam().expected);
}

// The filter is read as label|pattern pairs. "Logs|*.txt;*.log" becomes "Logs (*.txt *.log)", with
// the semicolon turned into a space, while "Wave File (*.wav)" already carries its pattern and
// gets no second one. "Odd|" has a label but no pattern and yields nothing; an empty label leaves
// just "(*.wav)".
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTest,
    ::testing::Values(FilterCase{"Wave File (*.wav)|*.wav|", {"Wave File (*.wav)"}},
                      FilterCase{"Logs|*.txt;*.log|All Files (*.*)|*.*||",
                                 {"Logs (*.txt *.log)", "All Files (*.*)"}},
                      FilterCase{"", {}}, FilterCase{nullptr, {}}, FilterCase{"Odd|", {}},
                      FilterCase{"|*.wav|", {"(*.wav)"}}));

class FileDialogTest : public ModalTest {
protected:
    void SetUp() override {
        ModalTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        // The working directory belongs to the whole process. Moving it into the temporary folder
        // makes a bare name such as "Track" resolve there.
        QDir::setCurrent(dir.path());
    }
    void TearDown() override {
        // Done before the fixture's members are destroyed, so the process has left the temporary
        // folder when QTemporaryDir removes it.
        QDir::setCurrent(previous);
        ModalTest::TearDown();
    }
    // Types a name into the dialog and confirms it, noting what the dialog offered.
    void Type(const QString& name) {
        // The name is captured by value because the callback runs later, inside DoModal, when Type
        // has already returned.
        ModalHook::Set([this, name](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            // "fileNameEdit" is the object name of the name field in Qt's widget dialog. It is
            // read before selectFile replaces its text, so it holds the name the dialog itself
            // proposed.
            offered = dlg->findChild<QLineEdit*>("fileNameEdit")->text();
            openKind = dlg->acceptMode() == QFileDialog::AcceptOpen;
            filters = dlg->nameFilters();
            parent = dlg->parentWidget();
            dlg->selectFile(name);
            // QFileDialog declares accept() protected, but it is public in QDialog; the call is
            // virtual, so QFileDialog's own version still runs.
            static_cast<QDialog*>(dlg)->accept();  // as the Open button does
        });
    }
    CFileDialog Select() {
        return CFileDialog(TRUE, "wav", "Track", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "Wave File (*.wav)|*.wav|", &owner);
    }
    QTemporaryDir dir;
    QString previous, offered;
    QStringList filters;
    bool openKind = false;
    QWidget* parent = nullptr;
};

TEST_F(FileDialogTest, TypedNameWithoutExtensionGetsTheDefaultOne) {
    Type("Track");
    CFileDialog dlg = Select();
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(offered, "Track");
    EXPECT_TRUE(openKind);
    EXPECT_EQ(filters, QStringList{"Wave File (*.wav)"});
    EXPECT_EQ(parent, owner.GetWidget());
    // The file does not exist, and that is fine; the path is absolute.
    EXPECT_EQ(dlg.GetPathName(),
              QDir(dir.path()).absoluteFilePath("Track.wav").toStdString().c_str());
}

TEST_F(FileDialogTest, NameWithAnExtensionStaysAsTyped) {
    Type("side A.mp3");
    CFileDialog dlg = Select();
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The default extension "wav" is not added and the *.wav filter does not reject the name.
    EXPECT_EQ(dlg.GetPathName(),
              QDir(dir.path()).absoluteFilePath("side A.mp3").toStdString().c_str());
}

TEST_F(FileDialogTest, AnExistingFileCanBeChosen) {
    // Opening for writing and closing at once leaves an empty file, enough for the name to exist.
    QFile existing(QDir(dir.path()).absoluteFilePath("old.wav"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    Type("old.wav");
    CFileDialog dlg = Select();
    ASSERT_EQ(dlg.DoModal(), IDOK);  // no overwrite question for the open kind
    EXPECT_EQ(dlg.GetPathName(), existing.fileName().toStdString().c_str());
}

TEST_F(FileDialogTest, CancellingChangesNothing) {
    ModalHook::Set([](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
    CFileDialog dlg = Select();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The dialog was built with the initial name "Track", yet after a cancel not even that is
    // reported as the path.
    EXPECT_TRUE(dlg.GetPathName().IsEmpty());
}

// Offscreen there is no desktop dialog: Qt's widget dialog shows, and is told to.
TEST_F(FileDialogTest, WithoutADesktopDialogQtsOwnShows) {
    EXPECT_FALSE(CFileDialog::DesktopOffersDialog());
    // Both flags start false, so the test also fails if the hook never runs.
    bool widgets = false;
    bool toldSo = false;
    ModalHook::Set([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        toldSo = dlg->testOption(QFileDialog::DontUseNativeDialog);
        widgets = dlg->findChild<QLineEdit*>("fileNameEdit") != nullptr;
        dlg->reject();
    });
    CFileDialog dlg = Select();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(toldSo);
    EXPECT_TRUE(widgets);
}

struct PresentCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and free of
    // spaces and punctuation.
    const char* name;
    BOOL open;
    DWORD flags;
    bool desktop;
    QFileDialog::AcceptMode mode;
    QFileDialog::FileMode fileMode;
    bool confirm;
};

// The stream goes back to decimal after the flags, so numbers printed later are not in hex.
void PrintTo(const PresentCase& c, std::ostream* os) {
    *os << (c.open ? "open" : "save") << " dialog, flags 0x" << std::hex << c.flags << std::dec
        << (c.desktop ? ", the desktop's" : ", Qt's own");
}

class PresentTest : public ::testing::TestWithParam<PresentCase> {};

// A desktop's open dialog refuses names that do not exist, so the open kind that may name a
// new file goes to its save dialog, never asking about replacing.
TEST_P(PresentTest, KindAndFlagsBecomeQtModes) {
    const PresentCase& c = GetParam();
    const CFileDialog::Presentation p = CFileDialog::Present(c.open, c.flags, c.desktop);
    EXPECT_EQ(p.acceptMode, c.mode);
    EXPECT_EQ(p.fileMode, c.fileMode);
    EXPECT_EQ(p.confirmOverwrite, c.confirm);
}

// The same flags as FileDialogTest::Select passes, so the open rows describe the dialog those
// tests show.
constexpr DWORD kSelectFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// The first two rows differ only in the desktop flag, which turns AcceptOpen into AcceptSave;
// OFN_OVERWRITEPROMPT is set in both, yet confirmation stays off for the open kind. With
// OFN_FILEMUSTEXIST the desktop flag changes nothing. For the save kind, confirmation follows
// OFN_OVERWRITEPROMPT.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentTest,
    ::testing::Values(PresentCase{"OpenWidgets", TRUE, kSelectFlags, false, QFileDialog::AcceptOpen,
                                  QFileDialog::AnyFile, false},
                      PresentCase{"OpenDesktop", TRUE, kSelectFlags, true, QFileDialog::AcceptSave,
                                  QFileDialog::AnyFile, false},
                      PresentCase{"OpenMustExistWidgets", TRUE, OFN_FILEMUSTEXIST, false,
                                  QFileDialog::AcceptOpen, QFileDialog::ExistingFile, false},
                      PresentCase{"OpenMustExistDesktop", TRUE, OFN_FILEMUSTEXIST, true,
                                  QFileDialog::AcceptOpen, QFileDialog::ExistingFile, false},
                      PresentCase{"SaveAsks", FALSE, kSelectFlags, true, QFileDialog::AcceptSave,
                                  QFileDialog::AnyFile, true},
                      PresentCase{"SaveQuiet", FALSE, OFN_HIDEREADONLY, false,
                                  QFileDialog::AcceptSave, QFileDialog::AnyFile, false}),
    [](const ::testing::TestParamInfo<PresentCase>& row) { return row.param.name; });

struct ExtensionCase {
    const char* name;
    const char* path;
    const char* ext;
    const char* expected;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.path;
}

class DefaultExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(DefaultExtensionTest, AppendedOnlyToANameWithoutOne) {
    // Expected is wrapped in a QString so that the Japanese row is compared as decoded text.
    EXPECT_EQ(CFileDialog::WithDefaultExtension(GetParam().path, GetParam().ext),
              QString(GetParam().expected));
}

// Only the last path component decides: "/tmp/x.y/Track" still gets ".wav" despite the dot in its
// folder. An empty default adds nothing, not even a dot. "/tmp" has no extension either, but it
// names a folder and comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultExtensionTest,
    ::testing::Values(ExtensionCase{"Bare", "/tmp/x/Track", "wav", "/tmp/x/Track.wav"},
                      ExtensionCase{"HasOne", "/tmp/x/Track.wav", "wav", "/tmp/x/Track.wav"},
                      ExtensionCase{"OtherOne", "/tmp/x/side A.mp3", "wav", "/tmp/x/side A.mp3"},
                      ExtensionCase{"DotInFolderOnly", "/tmp/x.y/Track", "wav",
                                    "/tmp/x.y/Track.wav"},
                      ExtensionCase{"NoDefault", "/tmp/x/Track", "", "/tmp/x/Track"},
                      ExtensionCase{"Folder", "/tmp", "wav", "/tmp"},
                      ExtensionCase{"Japanese", "/tmp/x/曲", "wav", "/tmp/x/曲.wav"}),
    [](const ::testing::TestParamInfo<ExtensionCase>& row) { return row.param.name; });

}  // namespace
