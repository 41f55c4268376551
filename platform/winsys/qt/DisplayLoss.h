// SPDX-License-Identifier: GPL-3.0-or-later
// The display going away (the X server killed, the session ended, the compositor gone).
// Qt's windowing plugins end the process as soon as they have said so in a warning, from
// whatever thread saw it, with no event loop left to end it properly. The warning is where
// the program can still act: when a Qt message comes while the display's connection has an
// error, onLost runs on the GUI thread and ends the process itself. The desktop's toolkit
// (GTK, under Qt's GTK platform theme) keeps a connection of its own that may see the
// display go first; it ends the process too, through the X library's handler of a broken
// connection or right after a log line, and both are caught the same way. A thread other than the
// GUI thread that reports the loss waits meanwhile; should the GUI thread not end the
// process within termination::kHungEnd, that thread ends it with kStatus.
#pragma once

#include <functional>

namespace display_loss {

// The exit status of a program whose display went away.
inline constexpr int kStatus = 1;

// Call on the GUI thread after the QApplication exists. onLost runs once, on the GUI
// thread; it may run no event loop (the next one would end the process) and must end the
// process itself; should it return, the process ends with kStatus.
void Install(std::function<void()> onLost);
// The application's run is over and its work done: from here on the display's end is
// left to Qt.
void Uninstall();

}  // namespace display_loss
