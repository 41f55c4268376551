// SPDX-License-Identifier: GPL-3.0-or-later
// The QApplication a test of windows needs (offscreen), created before the first test and
// destroyed after the last, and a way to run its event loop until something happened.
#pragma once

#include <functional>

class QApplication;

QApplication& GuiTestApp();

// Runs the event loop until done() holds or timeoutMs passes; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Delivers every message posted so far, and what handling them posts in turn.
void PumpPosted();
