// SPDX-License-Identifier: GPL-3.0-or-later
// The application shell: start into the recorder, the About box from the system menu,
// F1's help, and the end of the program with the open file completed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/ProgramEnd.h"
#include "app/RecorderApp.h"
#include "console/MeterTick.h"
#include "console/RecorderDlg.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/mm/WaveInNotify.h"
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

// Made with no parent, the About box takes the recorder (the main window) as its owner: it
// is modal and centred over it, wherever the recorder stands.
TEST_F(RecorderAppTest, AboutBoxIsOwnedByTheRecorderAndCentredOverIt) {
    CRecorderDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));
    AfxGetApp()->m_pMainWnd = &dlg;
    QWidget* recorder = dlg.GetWidget();
    recorder->move(37, 51);  // far from the screen's centre
    const QPoint recorderCentre = recorder->frameGeometry().center();
    QWidget* owner = nullptr;
    QPoint aboutCentre;
    bool modal = false;
    ModalHook::Set([&](QWidget* shown) {
        owner = shown->parentWidget();
        aboutCentre = shown->frameGeometry().center();
        modal = shown->isModal();
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    PumpPosted();
    AfxGetApp()->m_pMainWnd = nullptr;
    EXPECT_EQ(owner, recorder);
    EXPECT_TRUE(modal);
    // Within rounding: half of an odd size either way.
    EXPECT_LE(std::abs(aboutCentre.x() - recorderCentre.x()), 2);
    EXPECT_LE(std::abs(aboutCentre.y() - recorderCentre.y()), 2)
        << aboutCentre.x() << "," << aboutCentre.y() << " over " << recorderCentre.x() << ","
        << recorderCentre.y();
    dlg.DestroyWindow();
}

// F1's help gives the quiet time each end and the middle of the gap slider ask for, as the
// tick counts it.
TEST_F(RecorderAppTest, HelpGivesTheGapFiguresOfTheTick) {
    struct Figure {
        int gap;
        int quietTicks;  // the first count that splits
        const char* shown;
    };
    const Figure kFigures[] = {{1, 3, "0.6 s at the left end"},
                               {10, 14, "2.8 s at 10"},
                               {20, 27, "5.4 s at the right end"}};
    CRecorderDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));
    AfxGetApp()->m_pMainWnd = &dlg;
    std::string help;
    ModalHook::Set([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            help = box->text().toStdString();
            box->accept();
        }
    });
    QTest::keyClick(dlg.GetWidget(), Qt::Key_F1);
    PumpPosted();
    AfxGetApp()->m_pMainWnd = nullptr;
    for (const Figure& f : kFigures) {
        EXPECT_FALSE(meter::SplitDue(f.quietTicks - 1, f.gap)) << f.gap;
        EXPECT_TRUE(meter::SplitDue(f.quietTicks, f.gap)) << f.gap;
        EXPECT_EQ(meter::QuietTicksToSplit(f.gap), f.quietTicks) << f.gap;
        EXPECT_NE(help.find(f.shown), std::string::npos) << f.shown << " in " << help;
    }
    EXPECT_EQ(help.find("0.8 s a step"), std::string::npos);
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
        // 8000 Hz mono 8-bit, picked as the user would, and the name typed in.
        for (UINT id : {IDC_RATE_8K, IDC_MONO, IDC_BITS_8}) {
            qobject_cast<QAbstractButton*>(dlg->GetDlgItem(static_cast<int>(id))->GetWidget())
                ->click();
        }
        dlg->SetDlgItemText(IDC_FILE, name.c_str());
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(dlg->IsRecording());
        EXPECT_EQ(source_->Format().nSamplesPerSec, 8000u);
        EXPECT_EQ(source_->Format().nChannels, 1);
        EXPECT_EQ(source_->Format().wBitsPerSample, 8);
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

// The end of the program with a reader held in the sound server's teardown longer than the
// bound: the process ends there, with the status it would have had and its streams
// flushed, instead of tearing the libraries down under the reader. With every reader
// ended, the end goes on as usual.
TEST_F(RecorderAppTest, TheEndDoesNotTearDownUnderAReaderStillInTheServer) {
    program_end::EndNowUnlessReadersEnded(0, 5000);  // none: returns
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs in a process of its own, started afresh: it finds the file here.
    const std::string kept = dir_.File("kept.txt");
    setenv("TUVLAN_TEST_KEPT", kept.c_str(), 0);  // not again in that process
    const auto endWithAHungReader = [this] {
        SetWaveInTiming({.stopTimeout = std::chrono::milliseconds(50),
                         .closeTimeout = std::chrono::milliseconds(50)});
        HWAVEIN hwi = nullptr;
        const WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
        if (waveInOpenNotify(&hwi, &wfx, [](HWAVEIN, UINT, LPARAM) {}) != MMSYSERR_NOERROR)
            std::exit(90);
        waveInStart(hwi);
        source_->HangTeardown(true);
        waveInStop(hwi);
        waveInReset(hwi);
        waveInClose(hwi);
        std::FILE* f = std::fopen(std::getenv("TUVLAN_TEST_KEPT"), "w");
        std::setvbuf(f, nullptr, _IOFBF, 4096);
        std::fputs("written before the end", f);  // still in the stream's buffer
        program_end::EndNowUnlessReadersEnded(3, 100);
        std::exit(91);
    };
    EXPECT_EXIT(endWithAHungReader(), testing::ExitedWithCode(3), "still holds the input");
    unsetenv("TUVLAN_TEST_KEPT");
    std::FILE* f = std::fopen(kept.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[64] = {};
    EXPECT_STREQ(std::fgets(text, sizeof text, f), "written before the end");
    std::fclose(f);
}

}  // namespace
