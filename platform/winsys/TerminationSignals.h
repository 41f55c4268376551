// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, the terminal closed) end the
// program the way closing its main window does, so that the work in hand is completed
// rather than cut short. A second signal of the same kind acts as it would by default.
#pragma once

#include <functional>

namespace termination {

// Installs the handlers. onSignal then runs on the GUI thread, once, from the event loop
// running when a signal comes. Call after the QApplication exists.
void Install(std::function<void()> onSignal);
// A signal has come: the program is ending and nobody is there to answer a question.
bool Requested();

}  // namespace termination
