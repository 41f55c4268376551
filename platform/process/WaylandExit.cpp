// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/WaylandExit.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <cstdio>
#include <cstdlib>

namespace process {

// Qt 6.4's Wayland plugin can deadlock as the QApplication is destroyed: its event thread
// waits in wl_display_read_events on a read the GUI thread prepared, and the destructor
// waits for that thread. No release before 6.8 (Debian 13's) is known to be free of it.
// Closing the socket is all the compositor needs.
void ExitBeforeWaylandTeardown(int status) {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return;
    if (QLibraryInfo::version() >= QVersionNumber(6, 8)) return;
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace process
