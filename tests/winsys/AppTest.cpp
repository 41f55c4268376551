// The framework's start: the static application object, its name, and the end of the
// program when InitInstance returns (or, after TRUE, when the main window goes).
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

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

// A logout, Ctrl+C or the terminal closing ends the program as closing its main window
// does: the window goes, ExitInstance runs and its result is the exit status.
TEST(AppTest, TerminationSignalClosesTheMainWindow) {
    TestApp();
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signo);
        QProcess p;
        p.setProgram(QString(TUVLAN_BINARY_DIR) + "/tests/winsys_app_probe");
        p.setArguments({"--wait"});
        p.start();
        ASSERT_TRUE(p.waitForReadyRead(20000));
        ASSERT_TRUE(QString::fromUtf8(p.readAll()).endsWith("ready\n"));
        ::kill(static_cast<pid_t>(p.processId()), signo);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 3);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "exit main=0\n");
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
