// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's commands, driven through its real window offscreen over a scripted input.
#include <sys/resource.h>
#include <unistd.h>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <csignal>
#include <filesystem>

#include "platform/winsys/WinApp.h"
#include "tests/console/RecorderFixture.h"
#include "tests/support/FaultySync.h"
#include "tests/support/WaitForName.h"

namespace fs = std::filesystem;

namespace {

CWinApp g_app;  // the one application object: icon and message box caption

class RecorderDlgTest : public RecorderFixture {};

bool IsDisabled(CWnd* wnd) {
    return (wnd->GetStyle() & WS_DISABLED) != 0;
}

TEST_F(RecorderDlgTest, StartsIdleWithTheDefaults) {
    EXPECT_FALSE(dlg_->IsRecording());
    EXPECT_FALSE(IsDisabled(dlg_->GetDlgItem(IDOK)));
    EXPECT_TRUE(IsDisabled(dlg_->GetDlgItem(IDC_STOP)));
    EXPECT_FALSE(dlg_->GetDlgItem(IDC_STOP)->IsWindowEnabled());
    for (int id : {IDC_GAP, IDC_NOISE}) {
        EXPECT_EQ(dlg_->SendDlgItemMessage(id, TBM_GETPOS, 0, 0), 10);
        EXPECT_EQ(dlg_->SendDlgItemMessage(id, TBM_GETRANGEMIN, 0, 0), 1);
        EXPECT_EQ(dlg_->SendDlgItemMessage(id, TBM_GETRANGEMAX, 0, 0), 20);
    }
    EXPECT_EQ(dlg_->SendDlgItemMessage(IDC_RATE_44K, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(dlg_->SendDlgItemMessage(IDC_STEREO, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(dlg_->SendDlgItemMessage(IDC_BITS_16, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(BoxText(), "");
}

TEST_F(RecorderDlgTest, EmptyNameWithoutSplittingFailsAndStaysIdle) {
    Record();
    EXPECT_EQ(messages_, std::vector<std::string>{kFileMessage});
    EXPECT_EQ(reasons_, std::vector<std::string>{"ファイル名が入力されていません"});
    EXPECT_EQ(captions_, std::vector<std::string>{AfxGetAppName()});
    EXPECT_FALSE(dlg_->IsRecording());
    EXPECT_FALSE(source_->IsOpen());
}

// SELECT through the dialog's own button: the open kind offering "Track", ".wav" added to
// a typed name, the chosen path in the box and in the field; cancelling changes nothing.
TEST_F(RecorderDlgTest, SelectPutsTheChosenPathInTheBox) {
    QString offered, suffix;
    bool openKind = false;
    const QString typed = QString::fromStdString(dir_.File("Side A"));
    ModalHook::Set([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        offered = fd->findChild<QLineEdit*>("fileNameEdit")->text();
        suffix = fd->defaultSuffix();
        openKind = fd->acceptMode() == QFileDialog::AcceptOpen;
        fd->selectFile(typed);
        static_cast<QDialog*>(fd)->accept();
    });
    Click(IDC_SELECT);
    EXPECT_EQ(offered, "Track");
    EXPECT_EQ(suffix, "wav");
    EXPECT_TRUE(openKind);
    EXPECT_EQ(BoxText(), dir_.File("Side A.wav"));
    dlg_->UpdateData(FALSE);  // the field holds it too: writing it back changes nothing
    EXPECT_EQ(BoxText(), dir_.File("Side A.wav"));

    ModalHook::Set([](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
    Click(IDC_SELECT);
    EXPECT_EQ(BoxText(), dir_.File("Side A.wav"));
    dlg_->UpdateData(FALSE);
    EXPECT_EQ(BoxText(), dir_.File("Side A.wav"));
}

// The second line tells a folder's name from a missing folder.
TEST_F(RecorderDlgTest, BadNameSaysWhy) {
    SetName(dir_.path().string());
    Record();
    SetName(dir_.File("nowhere/Take.wav"));
    Record();
    EXPECT_EQ(messages_, (std::vector<std::string>{kFileMessage, kFileMessage}));
    EXPECT_EQ(reasons_, (std::vector<std::string>{
                            Reason(dir_.path().string(), "Is a directory"),
                            Reason(dir_.File("nowhere/Take.wav"), "No such file or directory")}));
    EXPECT_FALSE(dlg_->IsRecording());
}

TEST_F(RecorderDlgTest, EmptyNameWithSplittingRecordsInto001) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    Check(IDC_AUTOSPLIT, true);
    Record();
    fs::current_path(before);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(dlg_->IsRecording());
    EXPECT_EQ(BoxText(), "001");
    Click(IDC_STOP);
    EXPECT_FALSE(fs::exists(dir_.File("001")));  // it got no sample
}

TEST_F(RecorderDlgTest, SplittingNumbersEvenTheFirstFile) {
    UseFormat({0, 0, 0});  // 8000 Hz mono 8-bit
    SetName(dir_.File("Track.wav"));
    Check(IDC_AUTOSPLIT, true);
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    EXPECT_EQ(BoxText(), dir_.File("Track001.wav"));
    EXPECT_EQ(State().trackNo, 1);
    // Named once its header is on the disk, by the file's own thread.
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(dir_.File("Track001.wav")); }));
    EXPECT_FALSE(fs::exists(dir_.File("Track.wav")));
    Click(IDC_STOP);
}

TEST_F(RecorderDlgTest, NextFileContinuesWithoutLosingAFrame) {
    UseFormat({0, 0, 1});  // 8000 Hz mono 16-bit: 8000-byte buffers
    SetName(dir_.File("Take.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());

    std::vector<BYTE> played;
    for (int i = 0; i < 16000; ++i) played.push_back(static_cast<BYTE>(i * 7 + i / 256));
    // One whole buffer and half of the next before NEXT FILE, the rest after it: the
    // buffer the device was filling goes on into the next file.
    Feed({played.begin(), played.begin() + 12000});
    Click(IDC_NEXTFILE);
    EXPECT_EQ(BoxText(), dir_.File("Take001.wav"));
    Feed({played.begin() + 12000, played.end()});
    Click(IDC_STOP);

    std::vector<BYTE> recorded = SampleBytes(dir_.File("Take.wav"));
    const std::vector<BYTE> second = SampleBytes(dir_.File("Take001.wav"));
    EXPECT_EQ(recorded.size(), 8000u);
    recorded.insert(recorded.end(), second.begin(), second.end());
    EXPECT_EQ(recorded, played);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(RecorderDlgTest, NextFileThatCannotBeCreatedRecordsOnWithoutAFile) {
    UseFormat({0, 0, 0});
    SetName(dir_.File("Take.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    Feed(std::vector<BYTE>(4000, 200));

    const std::string missing = dir_.File("later");
    SetName(missing + "/Take.wav");
    Click(IDC_NEXTFILE);
    EXPECT_EQ(messages_, std::vector<std::string>{kFileMessage});
    EXPECT_EQ(reasons_, std::vector<std::string>{
                            Reason(missing + "/Take001.wav", "No such file or directory")});
    EXPECT_EQ(BoxText(), missing + "/Take001.wav");  // the advanced name stays
    EXPECT_EQ(State().trackNo, 1);
    EXPECT_TRUE(dlg_->IsRecording());
    Feed(std::vector<BYTE>(4000, 100));  // measured, not written anywhere

    fs::create_directory(missing);
    Click(IDC_NEXTFILE);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(BoxText(), missing + "/Take002.wav");
    Feed(std::vector<BYTE>(4000, 50));
    Click(IDC_STOP);

    EXPECT_EQ(SampleBytes(dir_.File("Take.wav")), std::vector<BYTE>(4000, 200));
    EXPECT_EQ(SampleBytes(missing + "/Take002.wav"), std::vector<BYTE>(4000, 50));
    EXPECT_FALSE(fs::exists(missing + "/Take001.wav"));
}

// A RECORD that never started leaves no file behind, as arecord leaves none, and a file
// that had the name before is left byte for byte as it was.
TEST_F(RecorderDlgTest, DeviceThatCannotOpenLeavesNoFile) {
    struct Row {
        const char* what;
        bool autoSplit;
        bool existed;
        const char* file;
    } rows[] = {
        {"a new name", false, false, "Take.wav"},
        {"an existing file", false, true, "Take.wav"},
        {"numbered", true, false, "Take001.wav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        messages_.clear();
        reasons_.clear();
        const std::string path = dir_.File(row.file);
        if (row.existed) std::ofstream(path) << "an older recording";
        source_->FailNextOpen(-ENODEV);
        SetName(dir_.File("Take.wav"));
        Check(IDC_AUTOSPLIT, row.autoSplit);
        Record();
        EXPECT_EQ(messages_, std::vector<std::string>{kStartMessage});
        EXPECT_EQ(reasons_, std::vector<std::string>{"ALSA \"default\": No such device"});
        EXPECT_FALSE(dlg_->IsRecording());
        EXPECT_FALSE(IsDisabled(dlg_->GetDlgItem(IDOK)));
        EXPECT_TRUE(IsDisabled(dlg_->GetDlgItem(IDC_STOP)));
        if (row.existed) {
            const std::vector<BYTE> kept = ReadFileBytes(path);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older recording");
            fs::remove(path);
        }
        EXPECT_TRUE(fs::is_empty(dir_.path()));
    }
}

TEST_F(RecorderDlgTest, StopReturnsToIdle) {
    UseFormat({0, 0, 1});
    SetName(dir_.File("Take.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    EXPECT_TRUE(IsDisabled(dlg_->GetDlgItem(IDOK)));
    EXPECT_FALSE(dlg_->GetDlgItem(IDOK)->GetWidget()->isEnabled());  // redrawn at once
    EXPECT_TRUE(dlg_->GetDlgItem(IDC_STOP)->GetWidget()->isEnabled());
    FeedBuffer16(1, 20000, 20000, 32767);
    Tick();
    EXPECT_GT(State().barL, 0);

    Click(IDC_STOP);
    EXPECT_FALSE(dlg_->IsRecording());
    EXPECT_FALSE(source_->IsOpen());
    EXPECT_TRUE(dlg_->GetDlgItem(IDOK)->GetWidget()->isEnabled());
    EXPECT_FALSE(dlg_->GetDlgItem(IDC_STOP)->GetWidget()->isEnabled());
    EXPECT_EQ(State().barL, 0);
    EXPECT_EQ(State().holdL, 0);
    EXPECT_EQ(State().noiseL, 0);
    EXPECT_EQ(SampleBytes(dir_.File("Take.wav")).size(), 8000u);

    // And it records again.
    Record();
    EXPECT_TRUE(dlg_->IsRecording());
    Click(IDC_STOP);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(RecorderDlgTest, EnterDuringARecordingStartsNothing) {
    UseFormat({0, 0, 0});
    SetName(dir_.File("Take.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    Feed(std::vector<BYTE>(4000, 180));

    QTest::keyClick(dlg_->GetWidget(), Qt::Key_Return);
    PumpPosted();
    EXPECT_TRUE(dlg_->IsRecording());
    EXPECT_TRUE(dlg_->IsWindowVisible());
    EXPECT_TRUE(messages_.empty());
    Feed(std::vector<BYTE>(4000, 90));
    Click(IDC_STOP);
    // Still the first file, whole: a second RECORD would have replaced it.
    EXPECT_EQ(SampleBytes(dir_.File("Take.wav")).size(), 8000u);
}

TEST_F(RecorderDlgTest, NextFileWhileIdleCreatesNothing) {
    SetName(dir_.File("Take.wav"));
    Click(IDC_NEXTFILE);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    EXPECT_EQ(BoxText(), dir_.File("Take.wav"));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(RecorderDlgTest, FilesOpenedDuringARecordingKeepItsFormat) {
    UseFormat({0, 0, 0});  // 8000 Hz mono 8-bit
    SetName(dir_.File("Take.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    UseFormat({3, 1, 1});  // the radio buttons now show 44100 Hz stereo 16-bit
    Feed(std::vector<BYTE>(4000, 150));
    Click(IDC_NEXTFILE);
    Feed(std::vector<BYTE>(4000, 140));
    Click(IDC_STOP);
    for (const char* name : {"Take.wav", "Take001.wav"}) {
        const std::vector<BYTE> file = ReadFileBytes(dir_.File(name));
        ASSERT_EQ(file.size(), 44u + 4000u) << name;
        EXPECT_EQ(Le16(file, 22), 1) << name;
        EXPECT_EQ(Le32(file, 24), 8000u) << name;
        EXPECT_EQ(Le16(file, 34), 8) << name;
    }
    // The next recording takes the new selection.
    SetName(dir_.File("Next.wav"));
    Record();
    EXPECT_EQ(source_->Format().nSamplesPerSec, 44100u);
    EXPECT_EQ(source_->Format().nChannels, 2);
    Click(IDC_STOP);
}

// EXIT, Escape and the close box all end the dialog; its teardown completes the file.
class EndDuringRecording : public RecorderFixture,
                           public testing::WithParamInterface<const char*> {};

TEST_P(EndDuringRecording, LeavesACompleteFile) {
    UseFormat({0, 0, 0});
    SetName(dir_.File("Take.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    Feed(std::vector<BYTE>(4000, 170));
    Feed(std::vector<BYTE>(1001, 171));  // part of a buffer: kept too

    const std::string how = GetParam();
    if (how == "exit") {
        Click(IDCANCEL);
    } else if (how == "escape") {
        QTest::keyClick(dlg_->GetWidget(), Qt::Key_Escape);
    } else {
        dlg_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    PumpPosted();
    EXPECT_FALSE(dlg_->IsWindowVisible());
    dlg_->DestroyWindow();
    dlg_.reset();

    std::vector<BYTE> expected(4000, 170);
    expected.insert(expected.end(), 1001, 171);
    EXPECT_EQ(SampleBytes(dir_.File("Take.wav")), expected);
    EXPECT_FALSE(source_->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Ways, EndDuringRecording, testing::Values("exit", "escape", "close"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             return std::string(row.param);
                         });

// A long recording continues in the next numbered file before the 32-bit sizes run out.
TEST_F(RecorderDlgTest, FullFileRollsOverIntoTheNextOne) {
    // A recorder whose files are full at 44 + 3 buffers of 4000 bytes.
    Rebuild(36 + 3 * 4000);
    UseFormat({0, 0, 0});
    SetName(dir_.File("Long.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());

    // Seven buffers at once, with no tick between them (a stalled GUI thread): the
    // rollover is decided as each one arrives.
    std::vector<BYTE> played;
    for (int b = 0; b < 7; ++b) played.insert(played.end(), 4000, static_cast<BYTE>(130 + b));
    Feed(played);
    Tick();
    Click(IDC_STOP);

    std::vector<BYTE> recorded;
    int files = 0;
    for (const char* name : {"Long.wav", "Long001.wav", "Long002.wav", "Long003.wav"}) {
        if (!fs::exists(dir_.File(name))) break;
        ++files;
        EXPECT_LE(fs::file_size(dir_.File(name)), 44u + 3 * 4000u) << name;
        const std::vector<BYTE> part = SampleBytes(dir_.File(name));
        recorded.insert(recorded.end(), part.begin(), part.end());
    }
    EXPECT_EQ(files, 3);
    EXPECT_EQ(recorded, played);
    EXPECT_TRUE(messages_.empty());
}

// The rollover carries on the same audio: the next file is not gated again, so quiet
// passages at the limit are kept even with the leading silence dropped.
TEST_F(RecorderDlgTest, RolloverKeepsQuietAudioWithLeadingSilenceDropped) {
    Rebuild(36 + 2 * 4000);
    UseFormat({0, 0, 0});
    Check(IDC_SKIPSILENCE, true);
    SetName(dir_.File("Quiet.wav"));
    Record();
    Feed(std::vector<BYTE>(4000, 0));    // loud: opens the gate
    Feed(std::vector<BYTE>(4000, 128));  // silence, written
    Feed(std::vector<BYTE>(4000, 128));  // silence, in the next file
    Click(IDC_STOP);
    EXPECT_EQ(SampleBytes(dir_.File("Quiet.wav")).size(), 8000u);
    EXPECT_EQ(SampleBytes(dir_.File("Quiet001.wav")), std::vector<BYTE>(4000, 128));
}

// Box 1025 decides whether the quiet before the first sound reaches the file.
TEST_F(RecorderDlgTest, LeadingSilenceIsDroppedOnlyWithItsBoxChecked) {
    for (bool skip : {false, true}) {
        UseFormat({0, 0, 0});  // 8000 Hz mono 8-bit: 4000-byte buffers
        Check(IDC_SKIPSILENCE, skip);
        SetName(dir_.File(skip ? "Skip.wav" : "Keep.wav"));
        Record();
        ASSERT_TRUE(dlg_->IsRecording());
        Feed(std::vector<BYTE>(4000, 128));  // silence
        Feed(std::vector<BYTE>(4000, 0));    // full scale
        Click(IDC_STOP);
        std::vector<BYTE> expected(skip ? 0 : 4000, 128);
        expected.insert(expected.end(), 4000, 0);
        EXPECT_EQ(SampleBytes(dir_.File(skip ? "Skip.wav" : "Keep.wav")), expected) << skip;
    }
}

// A write failure is reported even when NEXT FILE opens a good file before the tick.
TEST_F(RecorderDlgTest, WriteFailureStaysReportedAcrossNextFile) {
    UseFormat({0, 0, 0});
    SetName(dir_.File("Fail.wav"));
    Record();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 44 + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Feed(std::vector<BYTE>(4000, 160));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);
    Click(IDC_NEXTFILE);
    EXPECT_TRUE(messages_.empty());
    Tick();
    EXPECT_EQ(messages_, std::vector<std::string>{kWriteMessage});
    EXPECT_EQ(reasons_, std::vector<std::string>{Reason(dir_.File("Fail.wav"), "File too large")});
    EXPECT_FALSE(dlg_->IsRecording());
}

// While NEXT FILE's failure message is up, ticks go on with a split due: no split starts,
// no second message appears and the number advances once.
TEST_F(RecorderDlgTest, NextFileFailureMessageHoldsOffSplits) {
    UseFormat({0, 0, 1});
    SetName(dir_.File("Side.wav"));
    Check(IDC_AUTOSPLIT, true);
    Record();
    FeedBuffer16(1, 3000, 3000);
    Tick();  // sound
    FeedBuffer16(1, 0, 0);
    Tick(13);  // quiet, one tick short of the split at the default gap
    SetName(dir_.File("gone/Side001.wav"));
    onMessage_ = [this] { Tick(5); };  // the split falls due while the message is up
    Click(IDC_NEXTFILE);
    onMessage_ = {};
    EXPECT_EQ(messages_, std::vector<std::string>{kFileMessage});
    EXPECT_EQ(BoxText(), dir_.File("gone/Side002.wav"));
    EXPECT_EQ(State().trackNo, 2);
    EXPECT_TRUE(dlg_->IsRecording());
    Click(IDC_STOP);
}

// Audio the device could not deliver is summed up in one message when the recording ends.
TEST_F(RecorderDlgTest, LostAudioIsReportedOnceAtTheEnd) {
    UseFormat({0, 0, 0});  // 8000 Hz
    SetName(dir_.File("Lost.wav"));
    Record();
    source_->PushOverrun(2000);
    Feed(std::vector<BYTE>(4000, 140));
    source_->PushOverrun(1);
    Feed(std::vector<BYTE>(4000, 140));
    Tick();
    EXPECT_TRUE(messages_.empty());
    Click(IDC_STOP);
    EXPECT_EQ(messages_, std::vector<std::string>{std::string("0.3") + kLostMessageEnd});

    messages_.clear();
    Record();
    Feed(std::vector<BYTE>(4000, 140));
    Click(IDC_STOP);
    EXPECT_TRUE(messages_.empty());  // nothing lost, nothing said
}

// A file that can take no more (a full disk, here a file size limit) stops the recording
// once, with a message, and keeps a valid file of what reached it.
TEST_F(RecorderDlgTest, WriteFailureStopsWithOneMessage) {
    UseFormat({0, 0, 0});
    SetName(dir_.File("Full.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    Feed(std::vector<BYTE>(4000, 160));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 44 + 4000 + 1500;  // part of the second buffer fits
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Feed(std::vector<BYTE>(4000, 161));
    Feed(std::vector<BYTE>(4000, 162));
    Tick();
    Tick();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(messages_, std::vector<std::string>{kWriteMessage});
    EXPECT_EQ(reasons_, std::vector<std::string>{Reason(dir_.File("Full.wav"), "File too large")});
    EXPECT_FALSE(dlg_->IsRecording());
    const std::vector<BYTE> samples = SampleBytes(dir_.File("Full.wav"));
    ASSERT_GE(samples.size(), 4000u);
    EXPECT_EQ(std::vector<BYTE>(samples.begin(), samples.begin() + 4000),
              std::vector<BYTE>(4000, 160));
    for (std::size_t i = 4000; i < samples.size(); ++i) ASSERT_EQ(samples[i], 161) << i;
}

// A lost input completes the file at once and decides nothing while it is gone: neither
// the automatic stop (a silent file) nor a split (after sound) comes, however long it
// lasts, and the meters show no input. Back, the capture goes on in the next numbered
// file, as NEXT FILE names it, with the tick's counts going on; STOP tells the lost time.
struct Outage {
    const char* name;
    bool autoSplit;
    BYTE before;  // the samples before the loss: 128 is silence, 250 loud
    const char* first;
    const char* next;
};

void PrintTo(const Outage& o, std::ostream* os) {
    *os << o.first << " then " << o.next;
}

class InputLostAndBack : public RecorderFixture, public testing::WithParamInterface<Outage> {};

TEST_P(InputLostAndBack, GoesOnInTheNextNumberedFile) {
    const Outage& o = GetParam();
    SetWaveInTiming({.reopenPause = std::chrono::milliseconds(20)});
    source_->UseRealClock();  // an outage and its pauses last real time
    UseFormat({0, 0, 0});     // 8000 Hz mono 8-bit: 4000-byte buffers
    Check(IDC_AUTOSPLIT, o.autoSplit);
    SetName(dir_.File("Side.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    Feed(std::vector<BYTE>(4000, o.before));
    Tick(3);
    const CRecorderDlg::TickState before = State();

    source_->FailOpens(-ECONNREFUSED);
    source_->Push(std::vector<BYTE>(1500, o.before));
    source_->PushError(-EIO);
    ASSERT_TRUE(PumpUntil([&] { return source_->Opens() >= 3; }));  // lost, tried twice
    Tick(150);
    EXPECT_TRUE(dlg_->IsRecording());
    EXPECT_EQ(State().idleTicks, before.idleTicks);
    EXPECT_EQ(State().quietTicks, before.quietTicks);
    EXPECT_EQ(State().trackNo, before.trackNo);
    EXPECT_EQ(State().barL, 0);
    EXPECT_EQ(State().holdL, 0);
    EXPECT_EQ(State().noiseL, 0);
    ASSERT_TRUE(WaitForName(dir_.File(o.first)));
    EXPECT_EQ(SampleBytes(dir_.File(o.first)), std::vector<BYTE>(5500, o.before));
    EXPECT_EQ(BoxText(), dir_.File(o.first));

    source_->FailOpens(0);
    Feed(std::vector<BYTE>(4000, 240));
    EXPECT_EQ(BoxText(), dir_.File(o.next));
    EXPECT_EQ(State().idleTicks, before.idleTicks);  // the same recording goes on
    Tick();
    EXPECT_GT(State().barL, 0);
    EXPECT_TRUE(messages_.empty());
    Click(IDC_STOP);
    EXPECT_EQ(SampleBytes(dir_.File(o.first)), std::vector<BYTE>(5500, o.before));
    EXPECT_EQ(SampleBytes(dir_.File(o.next)), std::vector<BYTE>(4000, 240));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(kLostMessageEnd), std::string::npos) << messages_[0];
}

INSTANTIATE_TEST_SUITE_P(
    Modes, InputLostAndBack,
    testing::Values(Outage{"SilentWithoutSplitting", false, 128, "Side.wav", "Side001.wav"},
                    Outage{"LoudWithSplitting", true, 250, "Side001.wav", "Side002.wav"}),
    [](const testing::TestParamInfo<Outage>& row) { return std::string(row.param.name); });

// An input that is not back in time ends the recording as the automatic stop does, with
// the message and the system's reason for the loss.
TEST_F(RecorderDlgTest, InputNotBackEndsTheRecordingWithAMessage) {
    SetWaveInTiming(
        {.reopenPause = std::chrono::milliseconds(10), .reopenFor = std::chrono::milliseconds(50)});
    source_->UseRealClock();  // an outage and its pauses last real time
    UseFormat({0, 0, 0});
    SetName(dir_.File("Side.wav"));
    Record();
    Feed(std::vector<BYTE>(4000, 250));
    Tick();
    source_->FailOpens(-ENOENT);
    source_->PushError(-EIO);
    ASSERT_TRUE(PumpUntil([&] {
        Tick();
        return !dlg_->IsRecording();
    }));
    EXPECT_EQ(messages_, std::vector<std::string>{kInputLostMessage});
    EXPECT_EQ(reasons_, std::vector<std::string>{"ALSA \"default\": Input/output error"});
    EXPECT_FALSE(IsDisabled(dlg_->GetDlgItem(IDOK)));
    EXPECT_TRUE(IsDisabled(dlg_->GetDlgItem(IDC_STOP)));
    EXPECT_EQ(State().barL, 0);
    EXPECT_EQ(SampleBytes(dir_.File("Side.wav")), std::vector<BYTE>(4000, 250));
}

// With the input gone and the next try a minute away, STOP and EXIT end the recording at
// once and say that the input was lost.
class EndWhileInputLost : public RecorderFixture,
                          public testing::WithParamInterface<const char*> {};

TEST_P(EndWhileInputLost, SaysTheInputWasLost) {
    SetWaveInTiming({.reopenPause = std::chrono::milliseconds(60000)});
    UseFormat({0, 0, 0});
    SetName(dir_.File("Side.wav"));
    Record();
    Feed(std::vector<BYTE>(4000, 250));
    source_->PushError(-ESHUTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return !source_->IsOpen(); }));
    PumpPosted();
    Click(std::string(GetParam()) == "stop" ? IDC_STOP : IDCANCEL);
    EXPECT_FALSE(dlg_->IsRecording());
    EXPECT_EQ(messages_, std::vector<std::string>{kInputLostMessage});
    EXPECT_EQ(reasons_, std::vector<std::string>{
                            "ALSA \"default\": Cannot send after transport endpoint shutdown"});
    EXPECT_EQ(source_->Opens(), 1);
    EXPECT_EQ(SampleBytes(dir_.File("Side.wav")), std::vector<BYTE>(4000, 250));
}

INSTANTIATE_TEST_SUITE_P(Ways, EndWhileInputLost, testing::Values("stop", "exit"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             return std::string(row.param);
                         });

// A file whose completion fails (its sync, here) is a write failure, told under that
// file's name: at STOP; at NEXT FILE even when the next file then cannot be created; and
// when the disk holds the sync a while before it fails, the recording goes on into the
// next file meanwhile and stops, with the message, once the failure is known.
TEST_F(RecorderDlgTest, FailedCompletionIsToldUnderTheCompletedFilesName) {
    const std::string take = dir_.File("Take.wav");
    const std::string next = dir_.File("gone/Take001.wav");
    struct Row {
        const char* what;
        int command;
        bool held;  // the sync waits until released
        std::vector<std::string> messages, reasons;
    } rows[] = {
        {"STOP", IDC_STOP, false, {kWriteMessage}, {Reason(take, "Input/output error")}},
        {"NEXT FILE into a missing folder",
         IDC_NEXTFILE,
         false,
         {kFileMessage, kWriteMessage},
         {Reason(next, "No such file or directory"), Reason(take, "Input/output error")}},
        {"NEXT FILE, the sync held",
         IDC_NEXTFILE,
         true,
         {kWriteMessage},
         {Reason(take, "Input/output error")}},
    };
    UseFormat({0, 0, 0});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        messages_.clear();
        reasons_.clear();
        SetName(take);
        {
            FaultySync sync(FaultySync::Mode::kSucceed, 0);
            Record();
            ASSERT_TRUE(dlg_->IsRecording());
            // The header's sync, the name and its folder's sync are over: the sync that
            // fails is the completion's.
            ASSERT_TRUE(PumpUntil([&] { return !sync.DirectorySyncs().empty(); }, 20000));
            Feed(std::vector<BYTE>(4000, 160));
            sync.SetMode(FaultySync::Mode::kFailAll, EIO);
            if (row.held) sync.HoldDataSyncs(std::chrono::seconds(10));
            if (row.command == IDC_NEXTFILE && !row.held) SetName(dir_.File("gone/Take.wav"));
            Click(row.command);
            if (row.held) {
                ASSERT_TRUE(sync.WaitForHeldSyncs(1, 5000));
                Feed(std::vector<BYTE>(4000, 150));
                Tick();
                EXPECT_TRUE(dlg_->IsRecording());
                EXPECT_TRUE(messages_.empty());
                sync.Release();
            }
            // A write failure found behind the recording stops it at the next tick.
            EXPECT_TRUE(PumpUntil([&] {
                if (dlg_->IsRecording()) Tick();
                return !dlg_->IsRecording();
            }));
        }
        EXPECT_EQ(messages_, row.messages);
        EXPECT_EQ(reasons_, row.reasons);
        EXPECT_EQ(SampleBytes(take), std::vector<BYTE>(4000, 160));
        if (row.held) {
            EXPECT_EQ(SampleBytes(dir_.File("Take001.wav")), std::vector<BYTE>(4000, 150));
        }
    }
}

// A slow disk at a split or NEXT FILE: the completed file is synced behind the next one,
// so the window never waits on it and no frame is lost however long the sync takes,
// here for twice as many buffers as circulate. STOP still waits for its own sync.
TEST_F(RecorderDlgTest, SlowSyncAtASplitLosesNoFrame) {
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "automatic split" : "NEXT FILE");
        messages_.clear();
        UseFormat({0, 0, 1});  // 8000 Hz mono 16-bit: 8000-byte buffers
        Check(IDC_AUTOSPLIT, split);
        SetName(dir_.File(split ? "Side.wav" : "Take.wav"));
        FaultySync sync(FaultySync::Mode::kSucceed, 0);
        sync.HoldDataSyncs(std::chrono::seconds(10));
        Record();
        ASSERT_TRUE(dlg_->IsRecording());
        std::vector<BYTE> played;
        const auto play = [&](const std::vector<BYTE>& buffer) {
            Feed(buffer);
            played.insert(played.end(), buffer.begin(), buffer.end());
        };
        play(Frames16(4000, 1, 3000, 3000));
        Tick();  // sound
        if (split) {
            play(Frames16(4000, 1, 0, 0));
            Tick(14);  // the quiet that splits at the default gap
            ASSERT_EQ(State().trackNo, 2);
        } else {
            Click(IDC_NEXTFILE);
        }
        ASSERT_TRUE(sync.WaitForHeldSyncs(1, 5000));
        for (int i = 0; i < 2 * CWaveRecord::kBufferCount; ++i) {
            play(Frames16(4000, 1, 1000 + i, 1000 + i));
            Tick();
        }
        EXPECT_EQ(sync.DataSyncsOnThisThread(), 0);
        sync.Release();
        // The second file's first sync, of its header, and the first file's completion.
        const std::string last = dir_.File(split ? "Side002.wav" : "Take001.wav");
        ASSERT_TRUE(PumpUntil([&] { return sync.DataSyncsEnded() >= 3; }));
        // Its syncs are counted by the file its name stands for, which it takes on its own
        // thread once that first sync has returned.
        ASSERT_TRUE(WaitForName(last));
        const int before = sync.DataSyncsOf(last);
        Click(IDC_STOP);
        EXPECT_EQ(sync.DataSyncsOf(last), before + 1);  // STOP waited for its final sync

        const std::vector<std::string> names =
            split ? std::vector<std::string>{"Side001.wav", "Side002.wav"}
                  : std::vector<std::string>{"Take.wav", "Take001.wav"};
        std::vector<BYTE> recorded;
        for (const std::string& name : names) {
            const std::vector<BYTE> part = SampleBytes(dir_.File(name));
            EXPECT_FALSE(part.empty()) << name;
            recorded.insert(recorded.end(), part.begin(), part.end());
        }
        EXPECT_EQ(recorded, played);
        EXPECT_TRUE(messages_.empty());  // nothing lost, nothing failed
    }
}

// What standard error says of a file removed for want of a sample. Appended piece by
// piece: GCC 12 at -O2 takes a chain of + here for an overlapping copy, which it is not.
std::string RemovedLine(const std::string& path) {
    std::string line = "\"";
    line += path;
    line += "\" removed: no audio reached it\n";
    return line;
}

// A file that NEXT FILE (or a split) completes before any sample reached it is not kept
// either: nobody wants a header-only file between two tracks.
TEST_F(RecorderDlgTest, FileCompletedWithoutASampleAtNextFileIsRemoved) {
    UseFormat({0, 0, 0});
    Check(IDC_SKIPSILENCE, true);
    SetName(dir_.File("Side.wav"));
    Record();
    Feed(std::vector<BYTE>(4000, 0));  // loud
    Click(IDC_NEXTFILE);
    Feed(std::vector<BYTE>(4000, 128));  // silence: the gate keeps Side001.wav empty
    testing::internal::CaptureStderr();
    Click(IDC_NEXTFILE);
    const std::string said = testing::internal::GetCapturedStderr();
    Feed(std::vector<BYTE>(4000, 10));  // loud
    Click(IDC_STOP);
    EXPECT_NE(said.find(RemovedLine(dir_.File("Side001.wav"))), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir_.File("Side001.wav")));
    EXPECT_EQ(SampleBytes(dir_.File("Side.wav")), std::vector<BYTE>(4000, 0));
    EXPECT_EQ(SampleBytes(dir_.File("Side002.wav")), std::vector<BYTE>(4000, 10));
    EXPECT_TRUE(messages_.empty());
}

// However a recording ends, a file that got no sample is removed, and standard error names
// it: the leading silence still dropped at STOP, the file the last split opened before the
// automatic stop, EXIT, and a termination signal (which closes the window as its close box
// does). A file holding any sample, quiet or not, is kept.
struct EmptyEnd {
    const char* name;
    bool dropSilence;
    bool autoSplit;
    const char* end;  // "stop", "auto", "exit", "signal"
    const char* file;
    bool kept;
};

void PrintTo(const EmptyEnd& e, std::ostream* os) {
    *os << e.end << " into " << e.file;
}

class EndOfAnEmptyFile : public RecorderFixture, public testing::WithParamInterface<EmptyEnd> {};

TEST_P(EndOfAnEmptyFile, LeavesNoHeaderOnlyFile) {
    const EmptyEnd& e = GetParam();
    UseFormat({0, 0, 0});  // 8000 Hz mono 8-bit: 4000-byte buffers
    Check(IDC_SKIPSILENCE, e.dropSilence);
    Check(IDC_AUTOSPLIT, e.autoSplit);
    SetName(dir_.File("Side.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    if (e.autoSplit) {
        Feed(std::vector<BYTE>(4000, 0));  // loud: the first track
        Tick();
        Feed(std::vector<BYTE>(4000, 128));
        Tick(14);  // the split, into a file the gate keeps empty
        ASSERT_EQ(State().trackNo, 2);
    }
    Feed(std::vector<BYTE>(4000, 128));  // silence
    testing::internal::CaptureStderr();
    const std::string end = e.end;
    if (end == "stop") {
        Click(IDC_STOP);
    } else if (end == "auto") {
        ASSERT_TRUE(PumpUntil([&] {
            Tick();
            return !dlg_->IsRecording();
        }));
    } else if (end == "exit") {
        Click(IDCANCEL);
    } else {
        dlg_->PostMessage(WM_CLOSE);
        PumpPosted();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dlg_->IsRecording());
    const std::string path = dir_.File(e.file);
    if (e.kept) {
        EXPECT_EQ(SampleBytes(path), std::vector<BYTE>(4000, 128));
        EXPECT_EQ(said.find("removed"), std::string::npos) << said;
    } else {
        EXPECT_FALSE(fs::exists(path));
        EXPECT_NE(said.find(RemovedLine(path)), std::string::npos) << said;
    }
    if (e.autoSplit) {
        EXPECT_EQ(SampleBytes(dir_.File("Side001.wav")).size(), 8000u);
    }
    EXPECT_TRUE(messages_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndOfAnEmptyFile,
    testing::Values(EmptyEnd{"StopWithTheGateClosed", true, false, "stop", "Side.wav", false},
                    EmptyEnd{"AutomaticStopAfterASplit", true, true, "auto", "Side002.wav", false},
                    EmptyEnd{"Exit", true, false, "exit", "Side.wav", false},
                    EmptyEnd{"Signal", true, false, "signal", "Side.wav", false},
                    EmptyEnd{"QuietSamplesAreKept", false, false, "stop", "Side.wav", true}),
    [](const testing::TestParamInfo<EmptyEnd>& row) { return std::string(row.param.name); });

}  // namespace

// NEXT FILE while the input is lost opens nothing: the one file after the outage is the
// next numbered one, and no empty file is left beside it.
TEST_F(RecorderDlgTest, NextFileWhileInputLostOpensNothing) {
    SetWaveInTiming({.reopenPause = std::chrono::milliseconds(20)});
    UseFormat({0, 0, 0});
    SetName(dir_.File("Side.wav"));
    Record();
    Feed(std::vector<BYTE>(4000, 250));
    source_->FailOpens(-ECONNREFUSED);
    source_->PushError(-EIO);
    ASSERT_TRUE(PumpUntil([&] { return source_->Opens() >= 2; }));
    Click(IDC_NEXTFILE);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("Side001.wav")));
    source_->FailOpens(0);
    Feed(std::vector<BYTE>(4000, 240));
    Click(IDC_STOP);
    EXPECT_EQ(SampleBytes(dir_.File("Side001.wav")), std::vector<BYTE>(4000, 240));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("Side002.wav")));
}
