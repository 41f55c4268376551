// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

#include "platform/mm/WaveIn.h"
#include "platform/winsys/WinApp.h"

namespace program_end {

void EndNowUnlessReadersEnded(int status, DWORD boundMs) {
    if (waveInWaitForReaders(boundMs)) return;
    std::fprintf(stderr, "%s: the sound server still holds the input: ending without cleanup\n",
                 AfxGetAppName());
    // _Exit need not write out buffered stdio data, so every open output stream is flushed first.
    std::fflush(nullptr);
    // Unlike std::exit, this runs no atexit handlers or static destructors.
    std::_Exit(status);
}

}  // namespace program_end
