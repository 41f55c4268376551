/*
 * Keeps one QApplication for the whole test program: the first TestApp call builds it, a
 * GoogleTest environment asks for it before the tests and destroys it after them, and RunUntil
 * pumps its events until a condition holds or time runs out.
 */
#include "tests/winsys/TestApp.h"

#include <gtest/gtest.h>

#include <QThread>
#include <memory>

namespace {

std::unique_ptr<QApplication> g_app;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { TestApp(); }
    void TearDown() override { g_app.reset(); }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& TestApp() {
    // QApplication refers to argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "winsys_test";
    static char* argv[] = {name, nullptr};
    if (!g_app) {
        g_app = std::make_unique<QApplication>(argc, argv);
        // Modal loops here end by their own flags, never by the last window closing.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return *g_app;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asks once more, so a condition met in the last pass counts even if the deadline has passed.
    return done();
}
