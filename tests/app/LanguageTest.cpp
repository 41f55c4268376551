// SPDX-License-Identifier: GPL-3.0-or-later
// The user's language: which locale shows which texts, and every text a user sees (the
// window, the system menu, the About box, the messages and F1's help) under an English,
// a Japanese and the C locale.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/RecorderApp.h"
#include "console/RecorderDlg.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/process/Translate.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinConst.h"
#include "platform/winsys/qt/GroupBoxWidget.h"
#include "res/Resource.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the recorder under chosen locale variables and compares the texts it shows with expected
// lists. LocaleEnvironment sets the variables, AfxMessagesLocale reads a locale name from them,
// and AfxSetLanguage switches the language for the whole process, so it has to come before the
// window is built. Collect does this for one locale: it opens the recorder on a scripted input,
// provokes the menu, the About box, three messages and the help, and returns what it read as a
// Texts. The parameterized tests and the Qt file dialog test cover the choice of locale, the
// filling of numbered places and Qt's own labels.
constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the locale variables for the test's lifetime and restores them after.
class LocaleEnvironment {
public:
    // All three variables are cleared before the given ones are set, so that an LC_ALL from the
    // machine running the test cannot override a case that sets only LANG. The map may name only
    // variables from kLocaleVariables, as others would not be restored.
    explicit LocaleEnvironment(const std::map<std::string, std::string>& vars) {
        for (const char* name : kLocaleVariables) {
            // The value is copied into a string before unsetenv, which may invalidate the pointer.
            // A variable set to the empty string is saved too, while an unset one gets no entry;
            // the destructor tells the two apart by that.
            if (const char* v = std::getenv(name)) saved_[name] = v;
            unsetenv(name);
        }
        for (const auto& [name, value] : vars) setenv(name.c_str(), value.c_str(), 1);
    }
    ~LocaleEnvironment() {
        for (const char* name : kLocaleVariables) {
            auto it = saved_.find(name);
            if (it == saved_.end()) {
                unsetenv(name);
            } else {
                setenv(name, it->second.c_str(), 1);
            }
        }
    }

private:
    std::map<std::string, std::string> saved_;
};

// Hiragana, katakana (full and half width), CJK ideographs and full-width forms.
bool HasJapanese(const QString& text) {
    // Goes by UTF-16 code units: the half-width ﾊ is U+FF8A and lies in the last range, while é
    // (U+00E9) lies in none. Ideographs beyond U+FFFF come as surrogates (U+D800 to U+DFFF) and
    // are not counted.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// One row of the locale table. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits; the variables not listed in vars are unset while the row runs.
struct LocaleCase {
    const char* name;
    std::map<std::string, std::string> vars;
    bool japanese;  // the texts as written, rather than English
};

// GoogleTest finds this by argument-dependent lookup and prints the row with it, in place of the
// bytes of the struct. A row without variables prints just the language.
void PrintTo(const LocaleCase& c, std::ostream* os) {
    for (const auto& [name, value] : c.vars) *os << name << "=" << value << " ";
    *os << (c.japanese ? "as written" : "English");
}

class LocaleChoiceTest : public testing::TestWithParam<LocaleCase> {};

// The variables must be in place before AfxMessagesLocale is called. The locale it picked is added
// to a failure, which tells a wrong precedence from a wrong judgement of the name.
TEST_P(LocaleChoiceTest, MessagesLocaleDecidesTheLanguage) {
    LocaleEnvironment env(GetParam().vars);
    EXPECT_EQ(AfxIsSourceLocale(AfxMessagesLocale()), GetParam().japanese) << AfxMessagesLocale();
}

// The rows pin three rules. LC_ALL goes before LC_MESSAGES and that before LANG: with
// LC_ALL=en_GB.UTF-8 and LC_MESSAGES=ja_JP.UTF-8 the result is English. An empty variable counts
// as unset, so an empty LC_ALL leaves the choice to LANG. C, POSIX and no locale at all keep the
// texts as written, as Japanese does, whatever the encoding suffix.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleChoiceTest,
    testing::Values(
        LocaleCase{"EnglishUS", {{"LANG", "en_US.UTF-8"}}, false},
        LocaleCase{"German", {{"LANG", "de_DE.UTF-8"}}, false},
        LocaleCase{"BareLanguage", {{"LANG", "fr"}}, false},
        LocaleCase{"Japanese", {{"LANG", "ja_JP.UTF-8"}}, true},
        LocaleCase{"JapaneseEuc", {{"LANG", "ja_JP.eucJP"}}, true},
        LocaleCase{"JapaneseBare", {{"LANG", "ja"}}, true}, LocaleCase{"C", {{"LANG", "C"}}, true},
        LocaleCase{"CUtf8", {{"LANG", "C.UTF-8"}}, true},
        LocaleCase{"Posix", {{"LANG", "POSIX"}}, true}, LocaleCase{"Nothing", {}, true},
        LocaleCase{"EmptyLang", {{"LANG", ""}}, true},
        LocaleCase{"LcAllOverLang", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, true},
        LocaleCase{"LcAllOverMessages",
                   {{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}},
                   false},
        LocaleCase{
            "MessagesOverLang", {{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, false},
        LocaleCase{
            "JapaneseMessages", {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, true},
        LocaleCase{"EmptyLcAllIsUnset", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, false}),
    [](const testing::TestParamInfo<LocaleCase>& row) { return row.param.name; });

// A format with up to two arguments; the test passes on no more than the first two entries of
// args.
struct FormatCase {
    const char* name;
    const char* format;
    std::vector<const char*> args;
    const char* expected;
};

// The name says it; the format strings would make every line of the test list long.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatStringsTest : public testing::TestWithParam<FormatCase> {};

// Two arguments are passed every time, with nullptr for one the row leaves out, so each row also
// shows what a null argument does to its place.
TEST_P(FormatStringsTest, NumberedPlacesAreFilledIn) {
    EXPECT_STREQ(AfxFormatStrings(GetParam().format,
                                  {GetParam().args.size() > 0 ? GetParam().args[0] : nullptr,
                                   GetParam().args.size() > 1 ? GetParam().args[1] : nullptr})
                     .str()
                     .c_str(),
                 GetParam().expected);
}

// A percent sign starts a place only when the number after it belongs to an argument passed. "%1
// %3" with x and y gives "x %3", since there is no third argument, and "%0" stays because places
// count from 1. "[%2]" with x alone gives "[]": the second argument is there, but null.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatStringsTest,
    testing::Values(FormatCase{"First",
                               "%1秒分の音声を録音できませんでした",
                               {"1.5"},
                               "1.5秒分の音声を録音できませんでした"},
                    FormatCase{"Order", "%2 then %1", {"a", "b"}, "b then a"},
                    FormatCase{"Twice", "%1/%1", {"x"}, "x/x"},
                    FormatCase{"NotANumber", "100% of %1", {"it"}, "100% of it"},
                    FormatCase{"TrailingPercent", "%1 %", {"x"}, "x %"},
                    FormatCase{"ZeroStays", "%0 %1", {"x"}, "%0 x"},
                    FormatCase{"PastTheArgumentsStays", "%1 %3", {"x", "y"}, "x %3"},
                    FormatCase{"NullArgumentIsEmpty", "[%2]", {"x"}, "[]"}),
    [](const testing::TestParamInfo<FormatCase>& row) { return row.param.name; });

// What the user reads, in three languages of the same window.
struct Texts {
    // Being a set, it drops order and duplicates: a caption shown by two controls counts once.
    std::set<std::string> window;  // caption, buttons, labels, group boxes
    // The entries from top to bottom, with "-" for a separator.
    std::vector<std::string> menu;
    std::string aboutTitle;
    std::set<std::string> about;
    // In the order the boxes appeared, which the tests compare as well.
    std::vector<std::string> messages;
    // Everything on the message boxes from all three messages together, including captions and
    // buttons, for the search for leftover Japanese.
    std::set<std::string> boxParts;
    std::string help;
    std::vector<std::string> accessible;         // every control's name, in template order
    std::map<UINT, std::string> accessibleById;  // the controls without a caption of their own
};

// Gives each test the scripted input in place of a real device and puts back the process-wide
// state afterwards, so that the tests do not depend on their order.
class WindowLanguageTest : public testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        source_ = std::make_shared<ScriptedCaptureSource>();
        // The factory holds its own reference and returns the same source on each call, so what a
        // test scripts on source_ reaches the recording the window opens.
        SetCaptureSourceFactory([s = source_] { return s; });
    }
    // The hook last set by Collect refers to locals of a call that has returned, so it must be
    // gone before another window is shown. The language goes back to C because it would otherwise
    // carry over into the next test.
    void TearDown() override {
        ModalHook::Set({});
        SetCaptureSourceFactory({});
        AfxGetApp()->m_pMainWnd = nullptr;
        AfxSetLanguage("C");
    }

    // The window title and button texts go in even when empty, labels only when they have text. A
    // button without a caption would therefore add "" and fail the exact comparison with the
    // expected window.
    static void AddShown(QWidget* w, std::set<std::string>& texts) {
        texts.insert(w->windowTitle().toStdString());
        for (auto* b : w->findChildren<QAbstractButton*>()) texts.insert(b->text().toStdString());
        for (auto* l : w->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) texts.insert(l->text().toStdString());
        }
        // No metaobject of its own, so qobject_cast cannot tell a group box from a widget.
        for (auto* c : w->findChildren<QWidget*>()) {
            if (auto* g = dynamic_cast<GroupBoxWidget*>(c)) texts.insert(g->Title().toStdString());
        }
    }

    // Builds the recorder under the locale and reads every text it shows.
    Texts Collect(const std::map<std::string, std::string>& vars) {
        // Stays in force until Collect returns, so the recorder is built, used and closed under
        // the same variables.
        LocaleEnvironment env(vars);
        EXPECT_TRUE(AfxSetLanguage(AfxMessagesLocale()));
        Texts t;
        CRecorderDlg dlg;
        EXPECT_TRUE(dlg.Create(IDD_TUVLAN_DIALOG));
        // The About box takes the main window as its owner. The pointer is to a local, so it is
        // cleared again before dlg goes away.
        AfxGetApp()->m_pMainWnd = &dlg;
        QWidget* w = dlg.GetWidget();
        AddShown(w, t.window);
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(w);
        for (int i = 0; i < tree->childCount(); ++i) {
            t.accessible.push_back(tree->child(i)->text(QAccessible::Name).toStdString());
        }
        for (UINT id : {IDC_FILE, IDC_GAP, IDC_NOISE, IDC_METER_L, IDC_METER_R, IDC_LAMP}) {
            QWidget* control = dlg.GetDlgItem(static_cast<int>(id))->GetWidget();
            t.accessibleById[id] = QAccessible::queryAccessibleInterface(control)
                                       ->text(QAccessible::Name)
                                       .toStdString();
        }

        // Called with each modal window as it is shown; it reads the window and then closes it,
        // since the call that opened it waits for that. QMessageBox is itself a QDialog, so it has
        // to be tested first, or messages would be taken for the About box.
        ModalHook::Set([&](QWidget* shown) {
            if (auto* menu = qobject_cast<QMenu*>(shown)) {
                QAction* about = nullptr;
                for (QAction* a : menu->actions()) {
                    t.menu.push_back(a->isSeparator() ? "-" : a->text().toStdString());
                    // Ends up as the last entry that is not a separator. Position is used because
                    // the entry's text differs with the language.
                    if (!a->isSeparator()) about = a;
                }
                menu->setActiveAction(about);
                QTest::keyClick(menu, Qt::Key_Return);
            } else if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                t.messages.push_back(box->text().toStdString());
                AddShown(box, t.boxParts);  // caption and button as well
                box->accept();
            } else if (auto* about = qobject_cast<QDialog*>(shown)) {
                t.aboutTitle = about->windowTitle().toStdString();
                AddShown(about, t.about);
                QTest::keyClick(about, Qt::Key_Escape);
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                w->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(w, &event);
        // Handles what the menu choice has posted before the recording steps begin.
        PumpPosted();

        // The file message: RECORD with no name; the start message: no input device.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        dlg.SetDlgItemText(IDC_FILE, dir_.File("Take.wav").c_str());
        // The error is a negative errno value, and its text forms the second line of the message.
        // It applies to one open only, so the recording to Lost.wav below can start.
        source_->FailNextOpen(-ENODEV);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // The lost-audio message: half a second lost to an overrun, told at STOP.
        dlg.SetDlgItemText(IDC_FILE, dir_.File("Lost.wav").c_str());
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // 22050 lost at 44100 a second makes the 0.5 seconds the message reports.
        source_->PushOverrun(22050);
        // STOP must wait until the source has delivered what was pushed, or the loss might not be
        // counted yet when the message is made up.
        EXPECT_TRUE(source_->WaitUntilIdle(5000));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);

        // Replaces the first hook, so that the help, a message box too, goes into help and not
        // into messages.
        ModalHook::Set([&](QWidget* shown) {
            if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                t.help = box->text().toStdString();
                box->accept();
            }
        });
        QTest::keyClick(w, Qt::Key_F1);
        PumpPosted();
        AfxGetApp()->m_pMainWnd = nullptr;
        dlg.DestroyWindow();
        return t;
    }

    std::shared_ptr<ScriptedCaptureSource> source_;
    TempDir dir_;
};

// The captions every language shares: English in the templates already.
const std::set<std::string> kShared = {"Tuvlan", "SELECT", "8k",     "11k",      "22k",
                                       "44k",    "8Bits",  "16Bits", "RECORD",   "NEXT FILE",
                                       "STOP",   "EXIT",   "File",   "Speed Hz", "Channel",
                                       "Bits",   "Option", "Level",  "L",        "R"};

// Takes the base by value, so kShared itself stays unchanged for the second language.
std::set<std::string> With(std::set<std::string> base, std::initializer_list<const char*> more) {
    for (const char* s : more) base.insert(s);
    return base;
}

// Copies kShared while globals are initialised, which happens in the order they stand in a source
// file, so kShared must stay above it.
const std::set<std::string> kJapaneseWindow =
    With(kShared, {"モノラル", "ステレオ", "最初の無音部分を削除", "自動でトラックを分割",
                   "ノイズレベルの表示", "曲間", "ノイズ"});
const std::set<std::string> kEnglishWindow =
    With(kShared, {"Mono", "Stereo", "Drop leading silence", "Split into tracks",
                   "Show noise level", "Gap", "Noise"});

// The second lines: the system's reasons, in the C library's words.
const std::string kNoDevice = "ALSA \"default\": No such device";

// Shared by both languages, since the help's sentences are English in each. The figures match 3,
// 14 and 27 quiet ticks of 0.2 s for the gap settings 1, 10 and 20.
constexpr const char* kGapFigures = "0.6 s at the left end, 2.8 s at 10, 5.4 s at the right end.";

TEST_F(WindowLanguageTest, EnglishLocaleShowsNoJapanese) {
    const Texts t = Collect({{"LANG", "en_US.UTF-8"}});
    EXPECT_EQ(t.window, kEnglishWindow);
    // Stops the test here if the menu was never read, as back() on an empty vector is undefined.
    ASSERT_GE(t.menu.size(), 2u);
    EXPECT_EQ(t.menu.back(), "&About Tuvlan...");
    EXPECT_EQ(t.aboutTitle, "About Tuvlan");
    EXPECT_EQ(t.about, (std::set<std::string>{"About Tuvlan", "Tuvlan Version 1.0",
                                              "Copyright (C) 2026", "OK"}));
    EXPECT_EQ(t.messages, (std::vector<std::string>{
                              "The WAVE file could not be created\nNo file name was given",
                              "Recording could not be started\n" + kNoDevice,
                              "0.5 seconds of audio could not be recorded"}));
    EXPECT_NE(t.help.find("Gap sets how long the gap must be: " + std::string(kGapFigures)),
              std::string::npos)
        << t.help;
    EXPECT_NE(t.help.find("Split into tracks: start the next numbered file"), std::string::npos);
    EXPECT_EQ(t.accessibleById, (std::map<UINT, std::string>{{IDC_FILE, "File"},
                                                             {IDC_GAP, "Gap"},
                                                             {IDC_NOISE, "Noise"},
                                                             {IDC_METER_L, "L level"},
                                                             {IDC_METER_R, "R level"},
                                                             {IDC_LAMP, "Silence"}}));

    // The menu's other entries, the message boxes' captions and buttons and the rest of the help
    // are compared with no list above; this sweep is what catches Japanese left in them.
    std::vector<std::string> all(t.window.begin(), t.window.end());
    all.insert(all.end(), t.menu.begin(), t.menu.end());
    all.insert(all.end(), t.about.begin(), t.about.end());
    all.insert(all.end(), t.messages.begin(), t.messages.end());
    all.insert(all.end(), t.boxParts.begin(), t.boxParts.end());
    all.push_back(t.help);
    all.insert(all.end(), t.accessible.begin(), t.accessible.end());
    for (const std::string& s : all) EXPECT_FALSE(HasJapanese(QString::fromStdString(s))) << s;
}

class JapaneseLocaleTest : public WindowLanguageTest,
                           public testing::WithParamInterface<const char*> {};

// The C locale must give the same texts as the Japanese one, since both show them as written.
TEST_P(JapaneseLocaleTest, TextsAreTheOnesWritten) {
    const Texts t = Collect({{"LANG", GetParam()}});
    EXPECT_EQ(t.window, kJapaneseWindow);
    ASSERT_GE(t.menu.size(), 2u);
    EXPECT_EQ(t.menu.back(), "Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&A)...");
    EXPECT_EQ(t.aboutTitle, "Tuvlanのﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(t.messages, (std::vector<std::string>{
                              "WAVEファイルを作成できませんでした\nファイル名が入力されていません",
                              "録音が開始できませんでした\n" + kNoDevice,
                              "0.5秒分の音声を録音できませんでした"}));
    // The help's sentence is English here too, but it names the control by the caption the window
    // shows.
    EXPECT_NE(t.help.find("曲間 sets how long the gap must be: " + std::string(kGapFigures)),
              std::string::npos)
        << t.help;
    // Screen readers get the captions' language too.
    EXPECT_EQ(t.accessibleById, (std::map<UINT, std::string>{{IDC_FILE, "File"},
                                                             {IDC_GAP, "曲間"},
                                                             {IDC_NOISE, "ノイズ"},
                                                             {IDC_METER_L, "L level"},
                                                             {IDC_METER_R, "R level"},
                                                             {IDC_LAMP, "無音"}}));
}

INSTANTIATE_TEST_SUITE_P(Locales, JapaneseLocaleTest, testing::Values("ja_JP.UTF-8", "C"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             // Compared as a string, because two const char* would compare by
                             // address. The locale itself cannot serve as the test's name, which
                             // allows no dots or hyphens.
                             return std::string(row.param) == "C" ? "C" : "Japanese";
                         });

// The messages the window shows only in situations hard to stage here: each has its
// English text, and none is left Japanese.
TEST_F(WindowLanguageTest, EveryMessageHasItsEnglishText) {
    // Each Japanese text is the key the translation is looked up by, so it must match the
    // program's text to the letter.
    const std::pair<const char*, const char*> kMessages[] = {
        {"WAVEファイルに書き込めませんでした", "The WAVE file could not be written"},
        {"%1秒分の音声を録音できませんでした", "%1 seconds of audio could not be recorded"},
        {"録音の入力が失われました", "The recording's input was lost"},
    };
    LocaleEnvironment env(std::map<std::string, std::string>{{"LANG", "en_GB.UTF-8"}});
    ASSERT_TRUE(AfxSetLanguage(AfxMessagesLocale()));
    for (const auto& [source, english] : kMessages) EXPECT_STREQ(AfxTranslate(source), english);
    // Translation comes first and filling in second: the key contains "%1", and a text already
    // reading "1.5秒分" would not be found.
    EXPECT_STREQ(AfxFormatStrings(AfxTranslate(kMessages[1].first), {"1.5"}).str().c_str(),
                 "1.5 seconds of audio could not be recorded");
    // The locale is given by name here, while the variables still say en_GB; AfxSetLanguage goes
    // by its argument.
    ASSERT_TRUE(AfxSetLanguage("ja_JP.UTF-8"));
    for (const auto& [source, english] : kMessages) EXPECT_STREQ(AfxTranslate(source), source);
}

// Qt's own file dialog, the one shown where the desktop offers none: its labels and
// buttons under a locale, in the order Qt lays them out.
std::vector<std::string> QtFileDialogTexts(const char* locale) {
    LocaleEnvironment env(std::map<std::string, std::string>{{"LANG", locale}});
    // Set before the dialog is constructed, because Qt looks up its labels as it builds them.
    EXPECT_TRUE(AfxSetLanguage(AfxMessagesLocale()));
    QFileDialog dialog;
    // Only Qt's own dialog has child widgets to read; a native one would leave nothing to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    std::vector<std::string> texts;
    for (auto* l : dialog.findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) texts.push_back(l->text().toStdString());
    }
    for (auto* b : dialog.findChildren<QAbstractButton*>()) {
        if (!b->text().isEmpty()) texts.push_back(b->text().toStdString());
    }
    return texts;
}

// Runs C, Japanese and English in that order: the first gives the texts to compare with, and the
// last shows that switching away from Japanese removes Qt's translation.
TEST_F(WindowLanguageTest, QtsOwnTextsFollowAJapaneseWindow) {
    const QString qm = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                           .filePath(QStringLiteral("qtbase_ja.qm"));
    // Qt's Japanese catalogue is a file installed apart from the program. Without it Qt would stay
    // English, so the test is skipped rather than failed.
    if (!QFileInfo::exists(qm)) GTEST_SKIP() << qm.toStdString() << " is not installed";

    // Under C no language is asked for: Qt's texts as Qt writes them.
    const std::vector<std::string> asWritten = QtFileDialogTexts("C");
    // Two empty lists would be equal, and the final comparison would then prove nothing.
    ASSERT_FALSE(asWritten.empty());
    for (const std::string& s : asWritten)
        EXPECT_FALSE(HasJapanese(QString::fromStdString(s))) << s;

    const std::vector<std::string> japanese = QtFileDialogTexts("ja_JP.UTF-8");
    int shownJapanese = 0;
    // Each true adds 1, so this counts the texts containing Japanese. One is enough, as the
    // catalogue may leave some labels untranslated.
    for (const std::string& s : japanese) shownJapanese += HasJapanese(QString::fromStdString(s));
    EXPECT_GE(shownJapanese, 1) << testing::PrintToString(japanese);

    // English, after Japanese: Qt's translation is gone again, nothing differs from C.
    EXPECT_EQ(QtFileDialogTexts("en_US.UTF-8"), asWritten);
}

}  // namespace
