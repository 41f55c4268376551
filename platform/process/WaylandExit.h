// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the process on Wayland, where Qt's teardown of its connection can hang.
#pragma once

namespace process {

// Where taking Qt's Wayland connection down can deadlock (on Wayland, with Qt before 6.8),
// ends the process at once with `status`, the standard streams flushed; elsewhere returns,
// and the QApplication is taken down as usual. Call once the windows are gone and every
// file is complete; a thread still waiting in a library (a capture's reader, on the sound
// server) does not hold the end here.
void ExitBeforeWaylandTeardown(int status);

}  // namespace process
