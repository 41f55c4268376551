// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point lives in the framework, as the application object expects.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/winsys/WinApp.h"

namespace {

// A standard stream the program was started without (a launcher's 2>&-) would go to the
// next file opened, the display's connection say, and a diagnostic line meant for it would
// land in that connection. Each closed one is opened on /dev/null before anything else is
// opened: this runs before the initialisers of every library.
// errno is left as it was found: main, and every initialiser after this one, starts with the
// errno of a program's start (0), not the EBADF that finding a closed stream leaves.
void OpenClosedStandardStreams(int, char**, char**) {
    const int saved = errno;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor, so fd itself: every one below it is open by now.
        if (::open("/dev/null", O_RDWR) < 0) break;  // no /dev/null: nothing to be done
    }
    errno = saved;
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kOpenStandardStreams)(
    int, char**, char**) = OpenClosedStandardStreams;

}  // namespace

int main(int argc, char* argv[]) {
    return AfxWinMain(argc, argv);
}
