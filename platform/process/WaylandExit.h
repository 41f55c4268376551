// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the process on Wayland, where Qt's teardown of its connection can hang.
#pragma once

namespace process {

// Where taking Qt's Wayland connection down can deadlock (on Wayland, with Qt before 6.8),
// ends the process at once with `status`, the standard streams flushed; elsewhere returns,
// and the QApplication is taken down as usual. Only once the windows are gone, every file
// is complete and every thread of the program's own has ended.
void ExitBeforeWaylandTeardown(int status);

}  // namespace process
