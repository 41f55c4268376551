// The application shell: start into the recorder, the About box from the system menu,
// F1's help, and the end of the program with the open file completed.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/RecorderApp.h"
#include "console/RecorderDlg.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/winsys/ModalHook.h"
#include "res/Resource.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> LabelTexts(QWidget* w) {
    std::vector<std::string> texts;
    for (auto* label : w->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    return texts;
}

class RecorderAppTest : public testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        source_ = std::make_shared<ScriptedCaptureSource>();
        SetCaptureSourceFactory([s = source_] { return s; });
    }
    void TearDown() override {
        ModalHook::Set({});
        SetCaptureSourceFactory({});
    }

    std::shared_ptr<ScriptedCaptureSource> source_;
    TempDir dir_;
};

TEST_F(RecorderAppTest, TheApplicationIsNamedAfterItsExecutable) {
    ASSERT_NE(AfxGetApp(), nullptr);
    EXPECT_NE(dynamic_cast<CRecorderApp*>(AfxGetApp()), nullptr);
    EXPECT_STREQ(AfxGetAppName(), "app_shell_test");
}

TEST_F(RecorderAppTest, AboutBoxFromTheSystemMenu) {
    CRecorderDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));

    std::vector<std::string> menuItems;
    std::string aboutTitle;
    std::vector<std::string> aboutLabels;
    ModalHook::Set([&](QWidget* shown) {
        if (auto* menu = qobject_cast<QMenu*>(shown)) {
            QAction* about = nullptr;
            for (QAction* a : menu->actions()) {
                menuItems.push_back(a->isSeparator() ? "-" : a->text().toStdString());
                if (a->text().startsWith("Tuvlan")) about = a;
            }
            if (about != nullptr) {
                menu->setActiveAction(about);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        } else if (auto* box = qobject_cast<QDialog*>(shown)) {
            aboutTitle = box->windowTitle().toStdString();
            aboutLabels = LabelTexts(box);
            QTest::keyClick(box, Qt::Key_Escape);  // Escape closes the About box
        }
    });
    // The system menu is the dialog's context menu.
    QWidget* w = dlg.GetWidget();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10),
                            w->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(w, &event);
    PumpPosted();

    ASSERT_FALSE(menuItems.empty());
    EXPECT_EQ(menuItems.back(), "Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&A)...");
    EXPECT_EQ(menuItems[menuItems.size() - 2], "-");
    EXPECT_EQ(aboutTitle, "Tuvlanのﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_NE(std::find(aboutLabels.begin(), aboutLabels.end(), "Tuvlan Version 1.0"),
              aboutLabels.end());
    EXPECT_TRUE(dlg.IsWindowVisible());  // the recorder stays
    dlg.DestroyWindow();
}

TEST_F(RecorderAppTest, F1ShowsHowToUseTheControls) {
    CRecorderDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));
    AfxGetApp()->m_pMainWnd = &dlg;
    std::string help;
    std::string caption;
    ModalHook::Set([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            help = box->text().toStdString();
            caption = box->windowTitle().toStdString();
            box->accept();
        }
    });
    QTest::keyClick(dlg.GetWidget(), Qt::Key_F1);
    PumpPosted();
    AfxGetApp()->m_pMainWnd = nullptr;
    EXPECT_NE(help.find("NEXT FILE"), std::string::npos);
    EXPECT_NE(help.find("自動でトラックを分割"), std::string::npos);
    EXPECT_EQ(caption, AfxGetAppName());
    dlg.DestroyWindow();
}

// InitInstance runs the recorder modally; EXIT during a recording ends it, the file is
// completed, and InitInstance returns FALSE so that the program ends.
TEST_F(RecorderAppTest, ExitDuringARecordingEndsTheProgramWithTheFileComplete) {
    const std::string name = dir_.File("Take.wav");
    bool shown = false;
    ModalHook::Set([&](QWidget* w) {
        if (shown || qobject_cast<QDialog*>(w) == nullptr) return;
        shown = true;
        auto* dlg = dynamic_cast<CRecorderDlg*>(AfxGetMainWnd());
        ASSERT_NE(dlg, nullptr);
        dlg->m_nRate = 0;
        dlg->m_nChannels = 0;
        dlg->m_nBits = 0;
        dlg->m_strFile = name.c_str();
        dlg->UpdateData(FALSE);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(dlg->IsRecording());
        source_->Push(std::vector<BYTE>(4000, 199));
        ASSERT_TRUE(source_->WaitUntilIdle(5000));
        PumpPosted();
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_FALSE(AfxGetApp()->InitInstance());
    EXPECT_TRUE(shown);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(std::filesystem::file_size(name), 44u + 4000u);
    EXPECT_FALSE(source_->IsOpen());
}

}  // namespace
