// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <memory>

namespace {

std::unique_ptr<QApplication> g_app;

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { GuiTestApp(); }
    void TearDown() override { g_app.reset(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

QApplication& GuiTestApp() {
    static int argc = 1;
    static char name[] = "capture_test";
    static char* argv[] = {name, nullptr};
    if (!g_app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        g_app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return *g_app;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done()) QThread::usleep(200);
    }
    return done();
}

void PumpPosted() {
    // Twice: a handler may post again (a buffer queued again is filled and posted anew
    // only by the device thread, which is not waited for here).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}
