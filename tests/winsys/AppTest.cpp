// SPDX-License-Identifier: GPL-3.0-or-later
// The framework's start: the static application object, its name, and the end of the
// program when InitInstance returns (or, after TRUE, when the main window goes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <utility>
#include <vector>

#include "platform/process/TerminationSignals.h"

#include "tests/support/TempDir.h"
#include "tests/winsys/TestApp.h"

namespace {

struct ProbeRun {
    QString output;
    int exitCode;
};

ProbeRun Probe(const QStringList& args) {
    QProcess p;
    p.setProgram(QString(TUVLAN_BINARY_DIR) + "/tests/winsys_app_probe");
    p.setArguments(args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(20000));
    return {QString::fromUtf8(p.readAllStandardOutput()), p.exitCode()};
}

TEST(AppTest, InitInstanceReturningFalseEndsTheProgram) {
    TestApp();
    const ProbeRun run = Probe({});
    EXPECT_EQ(run.output, "name=winsys_app_probe qapp=1\nexit main=0\n");
    EXPECT_EQ(run.exitCode, 3);
}

TEST(AppTest, InitInstanceReturningTrueRunsUntilTheMainWindowIsGone) {
    TestApp();
    const ProbeRun run = Probe({"--run"});
    EXPECT_EQ(run.output, "name=winsys_app_probe qapp=1\nexit main=0\n");
    EXPECT_EQ(run.exitCode, 3);
}

// The probe started with args, once it says "ready" (or, with another word, that word).
class RunningProbe {
public:
    explicit RunningProbe(const QStringList& args) {
        p_.setProgram(QString(TUVLAN_BINARY_DIR) + "/tests/winsys_app_probe");
        p_.setArguments(args);
        p_.start();
    }
    ~RunningProbe() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }
    // Reads standard output up to and with a line that is word.
    bool WaitFor(const QString& word) {
        const QString line = u'\n' + word + u'\n';
        while (!seen_.contains(line)) {
            if (!p_.waitForReadyRead(20000)) return false;
            seen_ += QString::fromUtf8(p_.readAllStandardOutput());
        }
        seen_ = seen_.mid(seen_.indexOf(line) + line.size() - 1);
        return true;
    }
    // What standard output said after the last line waited for; call once it has ended.
    QString Rest() { return seen_.mid(1) + QString::fromUtf8(p_.readAllStandardOutput()); }
    void Signal(int signo) { ::kill(static_cast<pid_t>(p_.processId()), signo); }
    QProcess& process() { return p_; }

private:
    QProcess p_;
    QString seen_ = "\n";
};

// A logout, Ctrl+C or the terminal closing ends the program as closing its main window
// does: the window goes, ExitInstance runs and its result is the exit status.
TEST(AppTest, TerminationSignalClosesTheMainWindow) {
    TestApp();
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        RunningProbe probe({"--wait"});
        ASSERT_TRUE(probe.WaitFor("ready"));
        probe.Signal(signo);
        QProcess& p = probe.process();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 3);
        EXPECT_EQ(probe.Rest(), "exit main=0\n");
    }
}

// Whatever waits for the user in front of the main window is closed by the signal, as if
// dismissed, and one asked for while the program ends is not shown at all.
TEST(AppTest, TerminationSignalEndsWhateverWaitsForTheUser) {
    TestApp();
    struct Case {
        const char* open;
        const char* said;  // standard output after "ready"
    };
    for (const Case& c : {Case{"--menu", "menu=0\nagain=0\nexit main=0\n"},
                          Case{"--file", "file=2\nexit main=0\n"}}) {
        SCOPED_TRACE(c.open);
        RunningProbe probe({c.open});
        ASSERT_TRUE(probe.WaitFor("ready"));
        probe.Signal(SIGTERM);
        QProcess& p = probe.process();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 3);
        EXPECT_EQ(probe.Rest(), c.said);
    }
}

// Signals that follow the first, of any kind, never cut short the work of the end.
TEST(AppTest, LaterSignalsLeaveTheEndToFinish) {
    TestApp();
    for (const auto& [first, later] : {std::pair{SIGTERM, SIGTERM}, std::pair{SIGINT, SIGINT},
                                       std::pair{SIGINT, SIGTERM}, std::pair{SIGHUP, SIGINT}}) {
        SCOPED_TRACE(testing::Message() << first << " then " << later);
        RunningProbe probe({"--slow-end"});
        ASSERT_TRUE(probe.WaitFor("ready"));
        probe.Signal(first);
        ASSERT_TRUE(probe.WaitFor("ending"));
        probe.Signal(later);
        probe.Signal(later);
        QProcess& p = probe.process();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 3);
        EXPECT_EQ(probe.Rest(), "completed\n");
    }
}

// An end that hangs: a signal soon after the end began is still only noted, one that comes
// once the end has taken termination::kHungEnd acts as it does by default. The end begins
// with the first signal, or, when the display has gone, with the end's own request; then a
// single signal after that time ends it.
TEST(AppTest, ASignalEndsAnEndThatHangs) {
    TestApp();
    const auto hung = std::chrono::milliseconds(termination::kHungEnd).count();
    struct Case {
        const char* name;
        const char* end;
        bool bySignal;   // the end begun by SIGTERM, rather than requested
        qint64 earlyAt;  // [ms into the end] a signal that is only noted; -1: none
    };
    for (const Case& c :
         {Case{"signalled", "--hung-end", true, 0}, Case{"requested", "--requested-end", false, -1},
          Case{"requested, then a signal", "--requested-end", false, hung / 2}}) {
        SCOPED_TRACE(c.name);
        RunningProbe probe({c.end});
        QElapsedTimer sinceStart;
        if (c.bySignal) {
            ASSERT_TRUE(probe.WaitFor("ready"));
            sinceStart.start();
            probe.Signal(SIGTERM);
        }
        ASSERT_TRUE(probe.WaitFor("ending"));
        // A requested end began before it said so: counted from here, it began earlier.
        if (!c.bySignal) sinceStart.start();
        QProcess& p = probe.process();
        if (c.earlyAt >= 0) {
            QThread::msleep(
                static_cast<unsigned long>(std::max<qint64>(0, c.earlyAt - sinceStart.elapsed())));
            probe.Signal(SIGINT);
        }
        EXPECT_FALSE(p.waitForFinished(500));
        // Still well inside the time: the end goes on.
        ASSERT_LT(sinceStart.elapsed(), hung - 1000);
        QThread::msleep(static_cast<unsigned long>(hung + 200 - sinceStart.elapsed()));
        probe.Signal(SIGINT);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(p.exitCode(), SIGINT);
    }
}

// A line for a standard error nobody reads any more is lost; the program goes on.
TEST(AppTest, WritingToAClosedStandardErrorIsHarmless) {
    TestApp();
    const ProbeRun run = Probe({"--closed-stderr"});
    EXPECT_EQ(run.output, "name=winsys_app_probe qapp=1\nwritten=-1\nexit main=0\n");
    EXPECT_EQ(run.exitCode, 3);
}

// Started without standard error (a launcher's 2>&-), or without all three streams, the
// program finds each of them on /dev/null before anything else takes its descriptor: a
// diagnostic line goes nowhere, and a signal ends the program as closing its window does.
TEST(AppTest, ClosedStandardStreamsLeadToDevNull) {
    TestApp();
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
        SCOPED_TRACE(closed.size());
        TempDir dir;
        const QString report = QString::fromStdString(dir.File("report.txt"));
        const auto said = [&report] {
            QFile f(report);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QProcess p;
        p.setProgram(QString(TUVLAN_BINARY_DIR) + "/tests/winsys_app_probe");
        p.setArguments({"--streams", report});
        p.setChildProcessModifier([closed] {
            for (int fd : closed) ::close(fd);
        });
        p.start();
        ASSERT_TRUE(RunUntil([&] { return said().endsWith("ready\n"); }, 20000))
            << said().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 3);
        const QString text = said();
        for (int fd : closed) {
            EXPECT_TRUE(text.contains(QString("%1 /dev/null\n").arg(fd))) << text.toStdString();
        }
        // Finding a closed stream leaves EBADF in errno: main starts with it as it was.
        EXPECT_TRUE(text.contains("errno=0\n")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("ready\nexit main=0\n")) << text.toStdString();
    }
}

// A box waiting for an answer is closed by the signal; a box asked for while the program
// ends has nobody to answer it, so its text goes to standard error instead.
TEST(AppTest, TerminationSignalClosesAModalBoxFirst) {
    TestApp();
    QProcess p;
    p.setProgram(QString(TUVLAN_BINARY_DIR) + "/tests/winsys_app_probe");
    p.setArguments({"--box"});
    p.start();
    ASSERT_TRUE(p.waitForReadyRead(20000));
    ASSERT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).endsWith("ready\n"));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "exit main=0\n");
    const QString said = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(said.contains("winsys_app_probe: second\n")) << said.toStdString();
    EXPECT_FALSE(said.contains("first")) << said.toStdString();
}

}  // namespace
