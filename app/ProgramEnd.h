// SPDX-License-Identifier: GPL-3.0-or-later
// The program's last step before the libraries are torn down.
#pragma once

#include "platform/winsys/WinTypes.h"

namespace program_end {

// How long the end waits for the wave input's readers still in the sound server [ms].
inline constexpr DWORD kReadersMs = 500;

// Once the windows are gone and every file is complete and synced: waits, at most
// boundMs, for every reader of the wave input to end, and returns if they have. A reader
// still inside the sound server's library would have that library's destructors run under
// it, so otherwise the process ends here, with `status`, its standard streams flushed and
// no destructor run.
void EndNowUnlessReadersEnded(int status, DWORD boundMs = kReadersMs);

}  // namespace program_end
