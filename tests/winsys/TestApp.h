// SPDX-License-Identifier: GPL-3.0-or-later
// The winsys suites' names for the shared offscreen QApplication and its waiting helper;
// the application comes with the suites' own dialog template registered.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

#include "tests/support/GuiTestApp.h"
#include "tests/winsys/TestTemplate.h"

inline QApplication& TestApp() {
    RegisterTestTemplate();
    return GuiTestApp();
}

// Runs the event loop until done() holds or the time (ms) runs out; returns done().
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    return PumpUntil(done, timeoutMs);
}
