// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, the terminal closed) end the
// program the way closing its main window does, so that the work in hand is completed
// rather than cut short. Further signals, of any of the three kinds, never cut that work
// short; only once the end has been under way for kHungEnd (from the first signal, or from
// Request when the end began without one) does a signal act as it would by default, for an
// end that hangs. SIGPIPE is ignored: a write to a standard error whose
// reader has gone is lost, and the program goes on.
#pragma once

#include <chrono>
#include <functional>

namespace termination {

// From the end's start on (the first signal, or Request): an end that takes this long is
// stuck, not busy.
inline constexpr std::chrono::seconds kHungEnd{5};

// Installs the handlers. onSignal then runs on the GUI thread from the event loop running
// when a signal comes, once for the first signal (first true) and once for each later
// burst of them (first false). Call after the QApplication exists.
void Install(std::function<void(bool first)> onSignal);
// A signal has come, or Request was called: the program is ending and nobody is there to
// answer a question.
bool Requested();
// The program ends without a signal (its display has gone): from here on, as after one,
// nobody is there to answer, and the end's kHungEnd is counted from here.
void Request();

}  // namespace termination
